// A small JSON reader for the listings of host tools (lsar -j): enough to walk
// objects and arrays and read strings, numbers and booleans.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;  // strings, as UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  const JsonValue* Find(const std::string& key) const;  // null when absent or no object
};

// Null optional for text that is not one well-formed JSON value. Nesting deeper
// than maxDepth counts as malformed.
std::optional<JsonValue> ParseJson(std::string_view text, int maxDepth = 64);

}  // namespace standin
