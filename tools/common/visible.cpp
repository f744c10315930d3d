/*
 * Builds the shown text one byte at a time.
 */
#include "common/visible.hpp"

namespace zelq::tools {

std::string Visible(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size());
  for (char byte : bytes) {
    // Without the cast, a signed char from 0x80 up would be negative and c >> 4 would index before
    // kDigits.
    auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c <= 0x7E && c != '<') {
      text.push_back(byte);
    } else {
      text += '<';
      text += kDigits[c >> 4];
      text += kDigits[c & 0xF];
      text += '>';
    }
  }
  return text;
}

}  // namespace zelq::tools
