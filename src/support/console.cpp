#include "support/console.hpp"

#include <algorithm>
#include <chrono>
#include <string>

#include "support/fileio.hpp"
#include "support/host/terminal.hpp"
#include "support/keys.hpp"
#include "support/screen.hpp"

namespace zelq {
namespace {

// What follows an ESC within this time belongs to the same key.
constexpr int kEscapeWaitMs = 100;
// A terminal that does not answer the cursor question within it never will.
constexpr auto kReportWait = std::chrono::milliseconds(500);

struct Console {
  bool onTerminal = false;
  Screen screen;
  std::string typed;  // keyboard bytes not taken as keys yet
  std::uint8_t pendingKey = 0;
};

Console console;

// One system write, whatever the text holds.
void Show(std::string_view text) {
  std::string out;
  if (console.onTerminal) {
    RenderText(console.screen, text, out);
  } else {
    RenderPlain(text, out);
  }
  host::WriteScreen(out);
}

[[noreturn]] void BreakStop() {
  host::DropTypedAhead();
  Show("^C\r\n");
  EndProgram(255);
}

void CheckBreak() {
  if (host::TakeBreakRequest()) BreakStop();
}

// Keys typed before the answer stay in `typed`, in their order.
void LearnCursor() {
  host::WriteScreen(kAskCursor);
  auto deadline = std::chrono::steady_clock::now() + kReportWait;
  for (;;) {
    int column = 0;
    int row = 0;
    if (TakeCursorReport(console.typed, column, row)) {
      console.screen.column = std::clamp(column, 1, console.screen.width);
      console.screen.row = std::clamp(row, 1, console.screen.height);
      return;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A break waits for the first console write.
    if (left.count() <= 0 ||
        host::ReadKeyboard(console.typed, static_cast<int>(left.count())) != host::KeyWait::Bytes) {
      break;
    }
  }
  std::string out;
  RenderCursor(console.screen, 1, console.screen.height, out);
  host::WriteScreen(out);
}

}  // namespace

void StartConsole() {
  console.onTerminal = host::TakeTerminal();
  if (!console.onTerminal) return;
  host::ScreenSize size = host::TerminalSize();
  console.screen.width = size.columns > 0 ? size.columns : 80;
  console.screen.height = size.rows > 0 ? size.rows : 25;
  LearnCursor();
}

void ClearScreen() {
  if (!console.onTerminal) return;
  std::string out;
  RenderClear(console.screen, out);
  host::WriteScreen(out);
}

void MoveCursor(std::uint8_t column, std::uint8_t row) {
  if (!console.onTerminal) return;
  std::string out;
  RenderCursor(console.screen, column, row, out);
  if (!out.empty()) host::WriteScreen(out);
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
  bool complete = false;
  for (;;) {
    Key key;
    if (console.onTerminal) {
      key = DecodeKey(console.typed, complete);
    } else if (!console.typed.empty()) {
      key = {1, KeyKind::Character, static_cast<std::uint8_t>(console.typed[0])};
    }
    if (key.used > 0) {
      console.typed.erase(0, key.used);
      complete = false;
      if (key.kind == KeyKind::Dropped) continue;
      CheckBreak();
      if (key.kind == KeyKind::Character) return key.code;
      console.pendingKey = key.code;
      return 0;
    }
    int wait = console.typed.empty() ? -1 : kEscapeWaitMs;
    switch (host::ReadKeyboard(console.typed, wait)) {
      case host::KeyWait::Bytes:
        break;
      case host::KeyWait::TimedOut:
        complete = true;
        break;
      case host::KeyWait::Break:
      case host::KeyWait::Ended:
        BreakStop();
    }
  }
}

}  // namespace zelq
