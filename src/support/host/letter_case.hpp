// DOS's letter case, one rule for every host and for the code above the
// door: a to z become A to Z, and every other byte stays, 0x80 and above too
// (the accented letters of code page 437 are not folded), so that a name
// matches as DOS matched it and a text keeps its length.
#pragma once

#include <string>
#include <string_view>

namespace zelq::host {

constexpr char UpperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

inline std::string UpperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperLetter(c);
  return upper;
}

}  // namespace zelq::host
