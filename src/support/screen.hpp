// The console's window and cursor, and the bytes that make a VT100 terminal
// show what the console shows.
#pragma once

#include <string>
#include <string_view>

namespace zelq {

// Columns and rows count from 1.
struct Screen {
  int width = 80;
  int height = 25;
  int column = 1;
  int row = 1;
};

// Makes a terminal answer with its cursor position.
inline constexpr std::string_view kAskCursor = "\x1b[6n";

// Shows the text at the cursor and moves the cursor: BEL beeps, BS stops at
// column 1, LF goes down or scrolls on the last row, CR goes to column 1, and
// every other byte is its code page 437 glyph, wrapping after the last column.
// What it appends leaves the terminal's cursor at the console's cursor.
void RenderText(Screen& screen, std::string_view text, std::string& out);
// Blank window, cursor at column 1 of row 1.
void RenderClear(Screen& screen, std::string& out);
// Outside the window nothing moves and nothing is appended.
void RenderCursor(Screen& screen, int column, int row, std::string& out);
// For a plain stream: the four control bytes as they are, the rest as glyphs.
void RenderPlain(std::string_view text, std::string& out);

}  // namespace zelq
