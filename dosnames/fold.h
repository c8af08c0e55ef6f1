// DOS name rules, the bottom of the program: nothing here touches the host or includes
// anything else of the program. This file: the ASCII case folding DOS names get (A to Z
// only; code page letters keep their case).
#pragma once

#include <string>
#include <string_view>

namespace dosnames {

constexpr char FoldLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char FoldUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);

}  // namespace dosnames
