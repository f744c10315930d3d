/*
 * Works out console text, clears and cursor moves as steps appended to a ScreenUpdate. The Screen
 * keeps the console's cursor from call to call, and it moves before the step that reports it is
 * added, so each step carries the position after it. RenderPlain takes no Screen, so it neither
 * wraps nor scrolls.
 */
#include "support/screen.hpp"

#include <cstdint>

#include "support/pc/glyphs.hpp"

namespace zelq {
namespace {

// A plain stream has no cursor.
constexpr ScreenPoint kNowhere{};

void Step(ScreenUpdate& out, ScreenAction action, ScreenPoint cursor) {
  out.steps.push_back({action, cursor});
}

void Step(ScreenUpdate& out, ScreenAction action, const Screen& screen) {
  Step(out, action, ScreenPoint{screen.column, screen.row});
}

// Glyphs that follow each other on a row are one step.
void AddGlyph(ScreenUpdate& out, std::uint8_t byte, ScreenPoint cursor) {
  // Only the last step is looked at, so a run goes on across calls that share one update. "AB"
  // from column 1 becomes one Show with first 0, count 2 and its cursor at column 3.
  if (out.steps.empty() || out.steps.back().action != ScreenAction::Show) {
    ScreenStep show{ScreenAction::Show, cursor};
    show.first = static_cast<std::uint32_t>(out.glyphs.size());
    out.steps.push_back(show);
  }
  out.glyphs += GlyphOf(byte);
  ++out.steps.back().count;
  out.steps.back().cursor = cursor;
}

// Down a row, or the window up from the last one.
void LineFeed(Screen& screen, ScreenUpdate& out) {
  if (screen.row < screen.height) {
    ++screen.row;
    Step(out, ScreenAction::Down, screen);
  } else {
    // The row stays at the height, as the window moved and not the cursor.
    Step(out, ScreenAction::Scroll, screen);
  }
}

}  // namespace

void RenderText(Screen& screen, std::string_view text, ScreenUpdate& out) {
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case 0x07:
        Step(out, ScreenAction::Beep, screen);
        break;
      case 0x08:
        if (screen.column > 1) {
          --screen.column;
          Step(out, ScreenAction::Left, screen);
        }
        break;
      case 0x0A:
        LineFeed(screen, out);
        break;
      case 0x0D:
        screen.column = 1;
        Step(out, ScreenAction::Return, screen);
        break;
      default:
        if (screen.column < screen.width) {
          ++screen.column;
          AddGlyph(out, byte, {screen.column, screen.row});
        } else {
          // The console's cursor goes on to the next row at once; a host's
          // may hold on the last column until the next glyph.
          AddGlyph(out, byte, {screen.column, screen.row});
          // These steps end the run, so the next glyph opens a new Show and no Show spans two
          // rows. At width 80, a glyph in column 80 of row 5 gives Show at 80, Return to 1, Down
          // to row 6.
          screen.column = 1;
          Step(out, ScreenAction::Return, screen);
          LineFeed(screen, out);
        }
    }
  }
}

void RenderClear(Screen& screen, ScreenUpdate& out) {
  screen.column = 1;
  screen.row = 1;
  Step(out, ScreenAction::Clear, screen);
}

void RenderCursor(Screen& screen, int column, int row, ScreenUpdate& out) {
  if (column < 1 || column > screen.width || row < 1 || row > screen.height) return;
  screen.column = column;
  screen.row = row;
  Step(out, ScreenAction::Place, screen);
}

void RenderPlain(std::string_view text, ScreenUpdate& out) {
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case 0x07: Step(out, ScreenAction::Beep, kNowhere); break;
      case 0x08: Step(out, ScreenAction::Left, kNowhere); break;
      case 0x0A: Step(out, ScreenAction::Down, kNowhere); break;
      case 0x0D: Step(out, ScreenAction::Return, kNowhere); break;
      // Without a width, a run ends only at one of the four control bytes.
      default: AddGlyph(out, byte, kNowhere);
    }
  }
}

}  // namespace zelq
