// Every escape sequence the console sends:
//   ESC [ 6 n            ask for the cursor position
//   ESC [ row ; col H    place the cursor
//   ESC [ H ESC [ 2 J    clear the screen, cursor home
// and BEL, BS, CR and LF as themselves. No colour, no mode is ever set.
#include "support/screen.hpp"

#include <cstdint>

#include "support/glyphs.hpp"

namespace zelq {

void RenderText(Screen& screen, std::string_view text, std::string& out) {
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case 0x07:
        out += '\a';
        break;
      case 0x08:
        if (screen.column > 1) {
          --screen.column;
          out += '\b';
        }
        break;
      case 0x0A:
        // The terminal scrolls on its last row as the console does.
        out += '\n';
        if (screen.row < screen.height) ++screen.row;
        break;
      case 0x0D:
        out += '\r';
        screen.column = 1;
        break;
      default:
        AppendGlyph(out, byte);
        if (screen.column < screen.width) {
          ++screen.column;
        } else {
          // A terminal holds its cursor on the last column until the next
          // glyph; CR LF takes it where the console's cursor goes.
          out += "\r\n";
          screen.column = 1;
          if (screen.row < screen.height) ++screen.row;
        }
    }
  }
}

void RenderClear(Screen& screen, std::string& out) {
  out += "\x1b[H\x1b[2J";
  screen.column = 1;
  screen.row = 1;
}

void RenderCursor(Screen& screen, int column, int row, std::string& out) {
  if (column < 1 || column > screen.width || row < 1 || row > screen.height) return;
  screen.column = column;
  screen.row = row;
  out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

void RenderPlain(std::string_view text, std::string& out) {
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte == 0x07 || byte == 0x08 || byte == 0x0A || byte == 0x0D) {
      out += c;
    } else {
      AppendGlyph(out, byte);
    }
  }
}

}  // namespace zelq
