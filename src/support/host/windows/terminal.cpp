// The console when standard input is one; otherwise standard input and
// output as plain streams: `echo y | zelq-upgrade.exe`. There the keys are
// the bytes of standard input, read by a thread of their own so that a wait
// for them can end on a break request, whatever kind of handle it is. That
// thread reads only while the program waits for a key, never ends by
// itself, and is back at rest whenever the program goes on: under Wine, a
// thread that the process's end finds busy or in its own ending can be cut
// off holding the C library's loader lock, and the end hangs until Wine's
// server kills the process (status 137 to its parent, whatever the code).
#include "support/host/terminal.hpp"
#include "support/host/windows/door.hpp"

#include <windows.h>

#include <mutex>

#include "support/host/windows/console.hpp"
#include "support/host/windows/output.hpp"
#include "support/host/windows/system.hpp"
#include "support/pc/stream_bytes.hpp"

namespace zelq::host::windows {

using windows::win32;
namespace {

struct Keyboard {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE wanted = nullptr;   // set: the program waits for a key, fetch a piece
  HANDLE arrived = nullptr;  // set: bytes came, or the input ended
  bool asked = false;        // the program's own: a piece is wanted, not yet come
  HANDLE breakEvent = nullptr;
  std::mutex lock;  // guards what follows
  std::string received;
  bool ended = false;
};

Keyboard keyboard;
bool onConsole = false;
volatile LONG breakRequested = 0;
std::string typedAhead;  // read, not handed over yet

// Fetches one piece each time it is asked, so that nothing is read from the
// stream beyond what the program takes. It tells what came and goes back to
// its wait in one step: the program, woken by it, never finds it busy. After
// the end it waits on, never asked again, until the process's end takes it.
DWORD WINAPI ReadInput(void*) {
  win32.WaitForSingleObject(keyboard.wanted, INFINITE);
  for (;;) {
    char bytes[256];
    DWORD got = 0;
    bool read = win32.ReadFile(keyboard.input, bytes, sizeof bytes, &got, nullptr) && got > 0;
    {
      std::lock_guard guard(keyboard.lock);
      if (read) {
        keyboard.received.append(bytes, got);
      } else {
        keyboard.ended = true;
      }
    }
    win32.SignalObjectAndWait(keyboard.arrived, keyboard.wanted, INFINITE, FALSE);
  }
}

// Without its events or its thread the stream has ended.
void StartReader() {
  keyboard.input = win32.GetStdHandle(STD_INPUT_HANDLE);
  keyboard.wanted = win32.CreateEventW(nullptr, FALSE, FALSE, nullptr);
  keyboard.arrived = win32.CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE reader = keyboard.wanted == nullptr || keyboard.arrived == nullptr
                      ? nullptr
                      : win32.CreateThread(nullptr, 0, ReadInput, nullptr, 0, nullptr);
  if (reader == nullptr) {
    keyboard.ended = true;
  } else {
    win32.CloseHandle(reader);
  }
}

// Moves what the reader has into typedAhead; true when the input ended.
bool Collect() {
  std::lock_guard guard(keyboard.lock);
  if (!keyboard.received.empty() || keyboard.ended) keyboard.asked = false;
  typedAhead += keyboard.received;
  keyboard.received.clear();
  return keyboard.ended;
}

// One piece at a time: the reader is asked again only once it has answered.
void AskForMore() {
  if (keyboard.asked) return;
  keyboard.asked = true;
  win32.SetEvent(keyboard.wanted);
}

}  // namespace

BOOL WINAPI RequestBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&breakRequested, 1);
  win32.SetEvent(keyboard.breakEvent);
  return TRUE;
}

bool TakeTerminal() {
  keyboard.breakEvent = win32.CreateEventW(nullptr, TRUE, FALSE, nullptr);
  win32.SetConsoleCtrlHandler(windows::RequestBreak, TRUE);
  onConsole = windows::TakeConsole(keyboard.breakEvent);
  if (!onConsole) StartReader();
  return onConsole;
}

ScreenSize TerminalSize() { return onConsole ? windows::ConsoleSize() : ScreenSize{}; }

// The console tells where its cursor stands; there is no question to ask.
std::optional<ScreenPoint> TerminalCursor() {
  if (!onConsole) return std::nullopt;
  return windows::ConsoleCursor();
}

// A plain stream gets the glyphs in UTF-8 and the four control bytes.
void DrawScreen(const ScreenUpdate& update) {
  if (onConsole) return windows::DrawConsole(update);
  std::string bytes;
  for (const ScreenStep& step : update.steps) AppendStreamBytes(update, step, bytes);
  windows::WriteAll(win32.GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

KeyWait ReadKey(Key& key) {
  if (onConsole) {
    if (breakRequested) return KeyWait::Break;
    if (windows::ReadConsoleKey(key)) return KeyWait::Key;
    return breakRequested ? KeyWait::Break : KeyWait::Ended;
  }
  for (;;) {
    if (breakRequested) return KeyWait::Break;
    bool ended = Collect();
    if (!typedAhead.empty()) {
      key = {static_cast<std::uint8_t>(typedAhead[0]), false};
      typedAhead.erase(0, 1);
      return KeyWait::Key;
    }
    if (ended) return KeyWait::Ended;
    AskForMore();
    HANDLE events[] = {keyboard.arrived, keyboard.breakEvent};
    win32.WaitForMultipleObjects(2, events, FALSE, INFINITE);
  }
}

bool TakeBreakRequest() {
  if (!InterlockedExchange(&breakRequested, 0)) return false;
  win32.ResetEvent(keyboard.breakEvent);
  return true;
}

void DropTypedAhead() {
  if (onConsole) windows::DropConsoleKeys();
  typedAhead.clear();
}

// Plain streams keep no settings of the console.
void ReleaseTerminal() { windows::ReleaseConsole(); }

}  // namespace zelq::host::windows
