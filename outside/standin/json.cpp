// The JSON reader: recursive descent with a depth limit.
#include "outside/standin/json.h"

#include <cstdlib>

namespace standin {
namespace {

// Turns JSON text into a tree of JsonValue in one forward pass, without exceptions. ParseJson
// starts ParseDocument, and ParseValue picks a method by the next character; arrays and objects
// call back into ParseValue for what they hold. All methods share pos_, which moves only forward
// and never passes the end of the text. A false from any of them ends the whole parse, and the
// half-filled tree is then dropped.
class Parser {
 public:
  Parser(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}

  bool ParseDocument(JsonValue& out) {
    if (!ParseValue(out, 0)) return false;
    SkipSpace();
    // Only white space may follow the value, so "1 2" fails here although "1" was read.
    return pos_ == text_.size();
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t'))
      ++pos_;
  }

  // Moves pos_ only on a full match, so ParseValue can try one word after another from the same
  // place. Near the end substr returns a shorter piece, which simply compares unequal.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool ParseValue(JsonValue& out, int depth) {
    // The root has depth 0 and each container adds one, which bounds the recursion. With maxDepth
    // 1, "[1]" and "[[]]" parse, but the 1 in "[[1]]" is at depth 2 and fails.
    if (depth > maxDepth_) return false;
    SkipSpace();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') return ParseObject(out, depth);
    if (c == '[') return ParseArray(out, depth);
    if (c == '"') {
      out.type = JsonValue::Type::kString;
      return ParseString(out.text);
    }
    if (Literal("true")) { out.type = JsonValue::Type::kBool; out.boolean = true; return true; }
    if (Literal("false")) { out.type = JsonValue::Type::kBool; out.boolean = false; return true; }
    if (Literal("null")) { out.type = JsonValue::Type::kNull; return true; }
    // Whatever is left must be a number; a stray character such as ']' gives an empty run there
    // and so fails.
    return ParseNumber(out);
  }

  bool ParseNumber(JsonValue& out) {
    const std::size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') ++pos_;
      else break;
    }
    if (pos_ == start) return false;
    // The copy supplies the terminating null that strtod needs and a string_view does not promise.
    const std::string number(text_.substr(start, pos_ - start));
    char* end = nullptr;
    out.number = std::strtod(number.c_str(), &end);
    out.type = JsonValue::Type::kNumber;
    // The run was gathered by character alone, so strtod has to use all of it: for "1-2" it stops
    // at the '-' and the text is refused.
    return end == number.c_str() + number.size();
  }

  // Writes one to four bytes, six bits in each byte after the first. For 0xE9 the second branch
  // gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool Hex4(unsigned& code) {
    if (pos_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      code <<= 4;
      if (c >= '0' && c <= '9') code |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') code |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  // Expects pos_ on the opening quote and leaves it after the closing one. Serves keys as well as
  // values; text that ends before the closing quote fails.
  bool ParseString(std::string& out) {
    ++pos_;  // the opening quote
    out.clear();
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = 0;
          if (!Hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            unsigned low = 0;
            if (!Hex4(low)) return false;
            // Joins a surrogate pair, ten bits from each half, into one code point. D83D and DE00
            // give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            if (low >= 0xDC00 && low < 0xE000) code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, code);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  bool ParseArray(JsonValue& out, int depth) {
    out.type = JsonValue::Type::kArray;
    ++pos_;
    SkipSpace();
    // The empty array needs its own test, because the loop demands a value on every turn. That is
    // also why "[1,]" fails.
    if (pos_ < text_.size() && text_[pos_] == ']') { ++pos_; return true; }
    for (;;) {
      out.items.emplace_back();
      // The element is filled in place; deeper calls grow only its own items, so the reference
      // into this vector stays valid.
      if (!ParseValue(out.items.back(), depth + 1)) return false;
      SkipSpace();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == ',') { ++pos_; continue; }
      if (text_[pos_] == ']') { ++pos_; return true; }
      return false;
    }
  }

  bool ParseObject(JsonValue& out, int depth) {
    out.type = JsonValue::Type::kObject;
    ++pos_;
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') { ++pos_; return true; }
    for (;;) {
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '"') return false;
      std::string key;
      if (!ParseString(key)) return false;
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != ':') return false;
      ++pos_;
      // A fresh value for each member, so a repeated key replaces the earlier value instead of
      // merging with it: the last one wins.
      JsonValue value;
      if (!ParseValue(value, depth + 1)) return false;
      out.members[key] = std::move(value);
      SkipSpace();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == ',') { ++pos_; continue; }
      if (text_[pos_] == '}') { ++pos_; return true; }
      return false;
    }
  }

  std::string_view text_;
  int maxDepth_;
  std::size_t pos_ = 0;
};

}  // namespace

// The pointer leads into this object's own map, so it is good only while the object lives and the
// member is not removed.
const JsonValue* JsonValue::Find(const std::string& key) const {
  if (type != Type::kObject) return nullptr;
  const auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

std::optional<JsonValue> ParseJson(std::string_view text, int maxDepth) {
  JsonValue value;
  Parser parser(text, maxDepth);
  if (!parser.ParseDocument(value)) return std::nullopt;
  return value;
}

}  // namespace standin
