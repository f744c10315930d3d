// The glyphs of code page 437, the PC's character set, as Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace zelq {

// The glyph the PC shows for the byte, control bytes included (0x01 is a
// face, 0x09 a ring); 0x00 shows as a blank.
char32_t GlyphOf(std::uint8_t byte);

// Appends a glyph in UTF-8, as terminals and plain streams take it; every
// glyph of the code page lies below U+10000.
void AppendUtf8(std::string& out, char32_t glyph);

// The byte whose glyph is the character, or -1 where the code page has none.
// Characters below 0x80 are their own bytes.
int CodePageByte(char32_t character);

}  // namespace zelq
