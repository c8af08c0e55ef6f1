// ASCII case folding of DOS names.
#include "dosnames/fold.h"

namespace dosnames {

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldLower(c);
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldUpper(c);
  return out;
}

}  // namespace dosnames
