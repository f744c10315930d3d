// Every escape sequence the screen sends:
//   ESC [ row ; col H    place the cursor
//   ESC [ H ESC [ 2 J    clear the screen, cursor home
// and BEL, BS, CR and LF as themselves; LF also scrolls from the last row,
// as the console does. No colour, no mode is ever set.
#include "support/host/posix/screen_bytes.hpp"

#include "support/pc/stream_bytes.hpp"

namespace zelq::host::posix {

void AppendScreenBytes(const ScreenUpdate& update, std::string& out) {
  for (const ScreenStep& step : update.steps) {
    if (AppendStreamBytes(update, step, out)) continue;
    if (step.action == ScreenAction::Clear) {
      out += "\x1b[H\x1b[2J";
    } else {
      out += "\x1b[" + std::to_string(step.cursor.row) + ';' + std::to_string(step.cursor.column) + 'H';
    }
  }
}

}  // namespace zelq::host::posix
