// The glyph table against an independent source: the C library's own table
// of code page 437, for every byte it gives a character to.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstddef>

#include "support/pc/glyphs.hpp"

namespace zelq {
namespace {

// The C library's own table of the code page is the independent source for
// the bytes it gives characters to: every byte from 0x20 on.
char32_t LibraryGlyph(int byte) {
  iconv_t toUtf32 = iconv_open("UTF-32LE", "IBM437");
  if (toUtf32 == reinterpret_cast<iconv_t>(-1)) return 0;
  char in = static_cast<char>(byte);
  unsigned char out[4] = {};
  char *from = &in, *to = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = sizeof out;
  std::size_t done = iconv(toUtf32, &from, &inLeft, &to, &outLeft);
  iconv_close(toUtf32);
  if (done == static_cast<std::size_t>(-1) || outLeft != 0) return 0;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(Glyphs, ShowsEveryPrintableByteAsTheCodePageHasIt) {
  for (int byte = 0x20; byte < 0x100; ++byte) {
    // The library takes 0x7F for the control character; the PC shows a house.
    if (byte == 0x7F) continue;
    const char32_t expected = LibraryGlyph(byte);
    ASSERT_NE(expected, 0U) << "no IBM437 in the C library";
    EXPECT_EQ(GlyphOf(static_cast<std::uint8_t>(byte)), expected) << std::hex << byte;
  }
}

}  // namespace
}  // namespace zelq
