/*
 * Text and cursor moves are rendered into a ScreenUpdate and handed to the host in a single draw.
 * StartConsole settles whether a terminal is there, and until then text goes out plain and cursor
 * moves do nothing. Writes and freshly read keys are followed by a check for a break request,
 * which ends the program.
 */
#include "support/console.hpp"

#include <algorithm>
#include <string>

#include "support/fileio.hpp"
#include "support/host/terminal.hpp"
#include "support/screen.hpp"

namespace zelq {
namespace {

struct Console {
  bool onTerminal = false;
  Screen screen;
  // Second half of an extended key, where 0 means none is waiting.
  std::uint8_t pendingKey = 0;
};

Console console;

// One host call, whatever the text holds.
void Show(std::string_view text) {
  ScreenUpdate update;
  if (console.onTerminal) {
    RenderText(console.screen, text, update);
  } else {
    RenderPlain(text, update);
  }
  host::DrawScreen(update);
}

[[noreturn]] void BreakStop() {
  host::DropTypedAhead();
  Show("^C\r\n");
  EndProgram(255);
}

void CheckBreak() {
  if (host::TakeBreakRequest()) BreakStop();
}

void Place(int column, int row) {
  ScreenUpdate update;
  RenderCursor(console.screen, column, row, update);
  if (!update.steps.empty()) host::DrawScreen(update);
}

}  // namespace

void StartConsole() {
  console.onTerminal = host::TakeTerminal();
  if (!console.onTerminal) return;
  host::ScreenSize size = host::TerminalSize();
  Screen& screen = console.screen;
  screen.width = size.columns > 0 ? size.columns : 80;
  screen.height = size.rows > 0 ? size.rows : 25;
  if (auto cursor = host::TerminalCursor()) {
    screen.column = std::clamp(cursor->column, 1, screen.width);
    screen.row = std::clamp(cursor->row, 1, screen.height);
  } else {
    // Without a reported cursor, one is forced to a known place, so that the tracked position and
    // the real one agree: column 1 of row 25 at the fallback size.
    Place(1, screen.height);
  }
}

void ClearScreen() {
  if (!console.onTerminal) return;
  ScreenUpdate update;
  RenderClear(console.screen, update);
  host::DrawScreen(update);
}

void MoveCursor(std::uint8_t column, std::uint8_t row) {
  if (console.onTerminal) Place(column, row);
}

void WriteText(std::string_view text) {
  Show(text);
  CheckBreak();
}

void WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  WriteText(line);
}

std::uint8_t ReadKeyChar() {
  if (console.pendingKey != 0) {
    std::uint8_t key = console.pendingKey;
    console.pendingKey = 0;
    return key;
  }
  host::Key key;
  if (host::ReadKey(key) != host::KeyWait::Key) BreakStop();
  CheckBreak();
  if (!key.extended) return key.code;
  // An extended key with code 72 gives 0 now and 72 on the next call, which neither waits nor
  // checks for a break.
  console.pendingKey = key.code;
  return 0;
}

}  // namespace zelq
