#include "support/pc/glyphs.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelq {
namespace {

// A handful from the PC's published chart, control bytes among them (the C
// library gives those no glyph): the whole table is checked against the
// library's where it has one.
TEST(Glyphs, ShowsBytesAsThePcChartDoes) {
  const struct {
    int byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x09, U'\u25CB'},
      {0x0A, U'\u25D9'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'}, {0x84, U'\u00E4'},
      {0xB0, U'\u2591'}, {0xFF, U'\u00A0'},
  };
  for (auto [byte, glyph] : cases) {
    EXPECT_EQ(GlyphOf(static_cast<std::uint8_t>(byte)), glyph) << std::hex << byte;
  }
}

TEST(Glyphs, SendsTheGlyphInUtf8) {
  std::string out;
  for (int byte : {0x41, 0x84, 0xB0, 0x01}) AppendUtf8(out, GlyphOf(static_cast<std::uint8_t>(byte)));
  EXPECT_EQ(out, "A\xc3\xa4\xe2\x96\x91\xe2\x98\xba");
}

// Typing a glyph gives its byte back, for every byte from 0x80 up; each of
// them has a glyph of its own.
TEST(Glyphs, EveryHighGlyphLeadsBackToItsByte) {
  for (int byte = 0x80; byte < 0x100; ++byte) {
    EXPECT_EQ(CodePageByte(GlyphOf(static_cast<std::uint8_t>(byte))), byte) << std::hex << byte;
  }
  EXPECT_EQ(CodePageByte(U'\u263A'), 0x01);
  EXPECT_EQ(CodePageByte(U'y'), 'y');
  EXPECT_EQ(CodePageByte(U'\u20AC'), -1);
}

}  // namespace
}  // namespace zelq
