// Every escape sequence the screen sends:
//   ESC [ row ; col H    place the cursor
//   ESC [ H ESC [ 2 J    clear the screen, cursor home
// and BEL, BS, CR and LF as themselves; LF also scrolls from the last row,
// as the console does. No colour, no mode is ever set.
#include "support/host/posix/screen_bytes.hpp"

#include "support/glyphs.hpp"

namespace zelq::host::posix {

void AppendScreenBytes(const ScreenUpdate& update, std::string& out) {
  for (const ScreenStep& step : update.steps) {
    switch (step.action) {
      case ScreenAction::Show:
        for (std::uint32_t i = 0; i < step.count; ++i) AppendUtf8(out, update.glyphs[step.first + i]);
        break;
      case ScreenAction::Beep: out += '\a'; break;
      case ScreenAction::Left: out += '\b'; break;
      case ScreenAction::Return: out += '\r'; break;
      case ScreenAction::Down:
      case ScreenAction::Scroll: out += '\n'; break;
      case ScreenAction::Place:
        out += "\x1b[" + std::to_string(step.cursor.row) + ';' + std::to_string(step.cursor.column) + 'H';
        break;
      case ScreenAction::Clear: out += "\x1b[H\x1b[2J"; break;
    }
  }
}

}  // namespace zelq::host::posix
