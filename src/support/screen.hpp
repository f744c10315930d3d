// The console's window and cursor, and the steps that make a host's screen
// show what the console shows.
#pragma once

#include <string>
#include <string_view>

#include "support/pc/screen_steps.hpp"

namespace zelq {

// Columns and rows count from 1.
struct Screen {
  int width = 80;
  int height = 25;
  int column = 1;
  int row = 1;
};

// Shows the text at the cursor and moves the cursor: BEL beeps, BS stops at
// column 1, LF goes down or scrolls on the last row, CR goes to column 1, and
// every other byte is its code page 437 glyph, wrapping after the last column.
// No step leaves the host's cursor anywhere but at the console's.
void RenderText(Screen& screen, std::string_view text, ScreenUpdate& out);
// Blank window, cursor at column 1 of row 1.
void RenderClear(Screen& screen, ScreenUpdate& out);
// Outside the window nothing moves and no step is added.
void RenderCursor(Screen& screen, int column, int row, ScreenUpdate& out);
// For a plain stream: the four control bytes as their steps, the rest as glyphs.
void RenderPlain(std::string_view text, ScreenUpdate& out);
}  // namespace zelq
