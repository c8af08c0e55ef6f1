// ShortText: the program's one text type, at most 255 bytes, carried with its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Holds a byte string that cannot grow past 255 bytes, so callers join and pass text without
// length checks of their own. Construction goes through Assign and joins go through the
// string_view form of +=, and both cut the excess silently instead of failing. The constructors
// are implicit, so literals, views and strings can stand where this type is asked for.
class ShortText {
 public:
  static constexpr std::size_t kMaxLength = 255;

  ShortText() = default;
  ShortText(const char* text) : ShortText(std::string_view(text)) {}  // NOLINT: implicit on purpose
  ShortText(std::string_view text) { Assign(text); }                  // NOLINT
  ShortText(const std::string& text) { Assign(text); }                // NOLINT

  std::size_t size() const { return text_.size(); }
  std::size_t length() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  const char* data() const { return text_.data(); }
  const char* c_str() const { return text_.c_str(); }
  std::string_view view() const { return text_; }
  const std::string& str() const { return text_; }

  // Bytes as unsigned values, as the DOS code page sees them. Index from 0.
  std::uint8_t at(std::size_t i) const { return static_cast<std::uint8_t>(text_[i]); }
  char operator[](std::size_t i) const { return text_[i]; }
  char& operator[](std::size_t i) { return text_[i]; }
  char back() const { return text_.back(); }

  // A join cuts at 255 bytes.
  ShortText& operator+=(std::string_view more) {
    // Cannot wrap below zero, because text_ never exceeds 255 bytes. With 250 bytes held and 10 to
    // add, room is 5 and the last 5 are dropped.
    const std::size_t room = kMaxLength - text_.size();
    text_.append(more.substr(0, room));
    return *this;
  }
  ShortText& operator+=(const ShortText& more) { return *this += more.view(); }
  ShortText& operator+=(char c) {
    if (text_.size() < kMaxLength) text_.push_back(c);
    return *this;
  }
  // Without this exact match a literal would convert equally well to a view, a std::string or a
  // ShortText, and the call would be ambiguous.
  ShortText& operator+=(const char* more) { return *this += std::string_view(more); }
  ShortText& operator+=(const std::string& more) { return *this += std::string_view(more); }

  // Substring from pos (0-based) of at most count bytes; out of range gives empty.
  ShortText substr(std::size_t pos, std::size_t count = kMaxLength) const {
    // string_view::substr throws when pos lies past the end, so that case is answered here first.
    if (pos >= text_.size()) return ShortText();
    return ShortText(std::string_view(text_).substr(pos, count));
  }
  // Growing fills with zero bytes, and a length above 255 is taken as 255.
  void resize(std::size_t n) { text_.resize(n < kMaxLength ? n : kMaxLength); }
  void pop_back() { text_.pop_back(); }
  void clear() { text_.clear(); }

  friend bool operator==(const ShortText& a, const ShortText& b) { return a.text_ == b.text_; }
  friend bool operator==(const ShortText& a, std::string_view b) { return a.text_ == b; }
  friend bool operator==(const ShortText& a, const char* b) { return a.text_ == b; }
  friend bool operator<(const ShortText& a, const ShortText& b) { return a.text_ < b.text_; }

 private:
  void Assign(std::string_view text) { text_.assign(text.substr(0, kMaxLength)); }

  std::string text_;
};

inline ShortText operator+(ShortText a, std::string_view b) { return a += b; }
inline ShortText operator+(ShortText a, const ShortText& b) { return a += b; }
inline ShortText operator+(ShortText a, const char* b) { return a += b; }
inline ShortText operator+(ShortText a, char b) { return a += b; }
// The left text is cut to 255 bytes first, so a longer one leaves no room for b.
inline ShortText operator+(const char* a, const ShortText& b) { return ShortText(a) += b; }
