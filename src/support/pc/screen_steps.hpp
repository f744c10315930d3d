// What one console operation does to a PC text screen, step by step in cells
// and glyphs: the shared console works the steps out, and each host carries
// them out on its own device, or as a stream's bytes (stream_bytes.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelq {

// Columns and rows count from 1.
struct ScreenPoint {
  int column = 0;
  int row = 0;
};

enum class ScreenAction : std::uint8_t {
  Show,    // glyphs [first, first + count) from the cursor on, all on its row
  Beep,
  Left,    // one column left
  Return,  // to column 1 of the row
  Down,    // one row down, same column (never from the last row)
  Scroll,  // the window up one row, the last row blank; the cursor stays
  Place,   // straight to the step's cursor
  Clear,   // the window blank, the cursor at column 1 of row 1
};

struct ScreenStep {
  ScreenAction action;
  ScreenPoint cursor;  // after the step; 0, 0 on a plain stream
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// What one console operation does to the screen, in its order.
struct ScreenUpdate {
  std::vector<ScreenStep> steps;
  std::u32string glyphs;
};

}  // namespace zelq
