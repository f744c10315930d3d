// Standard input and output as plain streams: `echo y | zelq-upgrade.exe`.
// Keys are the bytes of standard input, read by a thread of their own so that
// a wait for them can end on a break request or a time limit, whatever kind
// of handle standard input is.
#include "support/host/terminal.hpp"

#include <windows.h>

#include <mutex>

#include "support/host/windows/output.hpp"

namespace zelq::host {
namespace {

struct Keyboard {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE wanted = nullptr;   // set: the reader may fetch more
  HANDLE arrived = nullptr;  // set: bytes came, or the input ended
  HANDLE breakEvent = nullptr;
  std::mutex lock;  // guards what follows
  std::string received;
  bool ended = false;
};

Keyboard keyboard;
volatile LONG breakRequested = 0;
std::string typedAhead;  // read, not handed over yet

// Ctrl-C and Ctrl-Break, typed or sent from outside.
BOOL WINAPI RequestBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&breakRequested, 1);
  SetEvent(keyboard.breakEvent);
  return TRUE;
}

// Fetches one piece at a time and only when asked, so that nothing is read
// from the stream beyond what the program takes.
DWORD WINAPI ReadInput(void*) {
  for (;;) {
    WaitForSingleObject(keyboard.wanted, INFINITE);
    char bytes[256];
    DWORD got = 0;
    bool read = ReadFile(keyboard.input, bytes, sizeof bytes, &got, nullptr) && got > 0;
    std::lock_guard guard(keyboard.lock);
    if (read) {
      keyboard.received.append(bytes, got);
    } else {
      keyboard.ended = true;
    }
    SetEvent(keyboard.arrived);
    if (!read) return 0;
  }
}

void StartReader() {
  keyboard.input = GetStdHandle(STD_INPUT_HANDLE);
  keyboard.wanted = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  keyboard.arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE reader = CreateThread(nullptr, 0, ReadInput, nullptr, 0, nullptr);
  if (reader == nullptr) {
    keyboard.ended = true;
  } else {
    CloseHandle(reader);
  }
}

// Moves what the reader has into typedAhead; true when the input ended.
bool Collect() {
  std::lock_guard guard(keyboard.lock);
  typedAhead += keyboard.received;
  bool fetched = !keyboard.received.empty();
  keyboard.received.clear();
  if (fetched) SetEvent(keyboard.wanted);
  return keyboard.ended;
}

}  // namespace

bool TakeTerminal() {
  keyboard.breakEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(RequestBreak, TRUE);
  StartReader();
  return false;
}

ScreenSize TerminalSize() { return {}; }

void WriteScreen(std::string_view bytes) {
  windows::WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

KeyWait ReadKeyboard(std::string& bytes, int milliseconds) {
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds < 0 ? 0 : milliseconds);
  for (;;) {
    if (breakRequested) return KeyWait::Break;
    bool ended = Collect();
    if (!typedAhead.empty()) {
      bytes += typedAhead;
      typedAhead.clear();
      return KeyWait::Bytes;
    }
    if (ended) return KeyWait::Ended;
    DWORD wait = INFINITE;
    if (milliseconds >= 0) {
      ULONGLONG now = GetTickCount64();
      wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    }
    HANDLE events[] = {keyboard.arrived, keyboard.breakEvent};
    if (WaitForMultipleObjects(2, events, FALSE, wait) == WAIT_TIMEOUT) return KeyWait::TimedOut;
  }
}

bool TakeBreakRequest() {
  if (!InterlockedExchange(&breakRequested, 0)) return false;
  ResetEvent(keyboard.breakEvent);
  return true;
}

void DropTypedAhead() { typedAhead.clear(); }

// Plain streams keep no settings of the console.
void ReleaseTerminal() {}

}  // namespace zelq::host
