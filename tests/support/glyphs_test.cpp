#include "support/pc/glyphs.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelq {
namespace {

TEST(Glyphs, ShowsEveryByteAsItsPcGlyph) {
  const struct {
    int byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x09, U'\u25CB'},
      {0x0A, U'\u25D9'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},
      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x84, U'\u00E4'},
      {0x9E, U'\u20A7'}, {0xA0, U'\u00E1'}, {0xB0, U'\u2591'}, {0xB1, U'\u2592'},
      {0xB2, U'\u2593'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xCE, U'\u256C'},
      {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xFB, U'\u221A'},
      {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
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
