/*
 * Drives the terminal's screen and keyboard through the Windows console API, on one shared record
 * of handles, found modes and window. TakeConsole fills that record and must succeed before the
 * drawing and key calls are used; ReleaseConsole puts the found modes back, also from the crash
 * filter. Drawing maps window cells, counted from 1, to screen buffer cells. Key events pass
 * through KeyOfEvent into a queue, from which ReadConsoleKey takes one key at a time.
 */
#include "support/host/windows/console.hpp"

#include <deque>
#include <string>

#include "support/host/windows/console_keys.hpp"
#include "support/host/windows/system.hpp"

namespace zelq::host::windows {
namespace {

struct Console {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE screen = INVALID_HANDLE_VALUE;
  HANDLE breakEvent = nullptr;
  DWORD inputMode = 0;   // as found, given back
  DWORD screenMode = 0;  // as found, given back
  SMALL_RECT window{};   // the console's window in the screen buffer, as found
  WORD attributes = 0;   // the text attribute, as found
  std::deque<Key> typedAhead;
};

Console console;
// Swapped atomically, so that of two releases, one perhaps from the crash filter, just one
// restores the modes.
volatile LONG taken = 0;

// With the window's Left 0 and Top 120, column 5 of row 3 is buffer cell (4, 122).
COORD CellOf(ScreenPoint point) {
  return {static_cast<SHORT>(console.window.Left + point.column - 1),
          static_cast<SHORT>(console.window.Top + point.row - 1)};
}

SHORT Width() { return static_cast<SHORT>(console.window.Right - console.window.Left + 1); }

void Write(const std::wstring& text) {
  DWORD written = 0;
  win32.WriteConsoleW(console.screen, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The window is also the clip rectangle, so the buffer outside it stays as it is; the row left
// empty at the bottom takes `blank`.
void ScrollUp() {
  SMALL_RECT below = console.window;
  ++below.Top;
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = console.attributes;
  win32.ScrollConsoleScreenBufferW(console.screen, &below, &console.window,
                             {console.window.Left, console.window.Top}, &blank);
}

void Clear() {
  for (SHORT row = console.window.Top; row <= console.window.Bottom; ++row) {
    DWORD done = 0;
    COORD start{console.window.Left, row};
    win32.FillConsoleOutputCharacterW(console.screen, L' ', static_cast<DWORD>(Width()), start, &done);
    win32.FillConsoleOutputAttribute(console.screen, console.attributes, static_cast<DWORD>(Width()), start, &done);
  }
}

// Fetches the key-down events that are there, or waits for the first.
bool Fetch() {
  HANDLE events[] = {console.input, console.breakEvent};
  // Key-up and focus records signal the input too, so a batch may yield no key and the wait begins
  // again.
  while (console.typedAhead.empty()) {
    if (win32.WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) return false;
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!win32.ReadConsoleInputW(console.input, records, 64, &got)) return false;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
      if (!event.bKeyDown) continue;
      auto key = KeyOfEvent(event.wVirtualKeyCode, event.uChar.UnicodeChar, event.dwControlKeyState);
      if (!key) continue;
      // A held key may come as one event with a count: 3 queues three keys, and 0 still queues
      // one.
      for (WORD n = 0; n < (event.wRepeatCount > 0 ? event.wRepeatCount : 1); ++n) {
        console.typedAhead.push_back(*key);
      }
    }
  }
  return true;
}

// A crash gives the console its modes back before Windows reports it.
LONG WINAPI ReleaseOnCrash(EXCEPTION_POINTERS*) {
  ReleaseConsole();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

bool TakeConsole(HANDLE breakEvent) {
  HANDLE input = win32.GetStdHandle(STD_INPUT_HANDLE);
  if (!win32.GetConsoleMode(input, &console.inputMode)) return false;
  // The screen is the console's, whatever standard output is.
  HANDLE screen = win32.CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen == INVALID_HANDLE_VALUE || !win32.GetConsoleMode(screen, &console.screenMode) ||
      !win32.GetConsoleScreenBufferInfo(screen, &info)) {
    if (screen != INVALID_HANDLE_VALUE) win32.CloseHandle(screen);
    return false;
  }
  console.input = input;
  console.screen = screen;
  console.breakEvent = breakEvent;
  console.window = info.srWindow;
  console.attributes = info.wAttributes;
  // The found modes are stored before `taken` is set, and the filter stands before the modes
  // change, so a crash from here on restores real values.
  InterlockedExchange(&taken, 1);
  win32.SetUnhandledExceptionFilter(ReleaseOnCrash);
  // Ctrl-C becomes a key; Ctrl-Break stays a break.
  win32.SetConsoleMode(input, 0);
  // BEL beeps; the console's cursor model does the wrapping.
  win32.SetConsoleMode(screen, ENABLE_PROCESSED_OUTPUT);
  return true;
}

// Both edges belong to the window, hence the 1: Top 10 and Bottom 34 make 25 rows. A resize after
// TakeConsole is not seen here.
ScreenSize ConsoleSize() {
  return {Width(), console.window.Bottom - console.window.Top + 1};
}

ScreenPoint ConsoleCursor() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!win32.GetConsoleScreenBufferInfo(console.screen, &info)) return {1, 1};
  return {info.dwCursorPosition.X - console.window.Left + 1, info.dwCursorPosition.Y - console.window.Top + 1};
}

void DrawConsole(const ScreenUpdate& update) {
  // Moves that follow each other are one placement.
  bool moved = false;
  ScreenPoint place;
  auto placeNow = [&] {
    // Return, Down and Show together cost one placement, at Down's cell, made just before the
    // glyphs.
    if (moved) win32.SetConsoleCursorPosition(console.screen, CellOf(place));
    moved = false;
  };
  for (const ScreenStep& step : update.steps) {
    switch (step.action) {
      case ScreenAction::Show:
        placeNow();
        // Each glyph becomes a single UTF-16 unit, which holds only below U+10000.
        Write(std::wstring(update.glyphs.begin() + step.first, update.glyphs.begin() + step.first + step.count));
        break;
      case ScreenAction::Beep:
        placeNow();
        Write(L"\a");
        break;
      case ScreenAction::Scroll:
        placeNow();
        ScrollUp();
        break;
      case ScreenAction::Clear:
        Clear();
        moved = true;
        place = step.cursor;
        break;
      case ScreenAction::Left:
      case ScreenAction::Return:
      case ScreenAction::Down:
      case ScreenAction::Place:
        moved = true;
        place = step.cursor;
        break;
    }
  }
  // Moves at the end of the update have no output after them to bring them out.
  placeNow();
}

bool ReadConsoleKey(Key& key) {
  if (!Fetch()) return false;
  key = console.typedAhead.front();
  console.typedAhead.pop_front();
  return true;
}

void DropConsoleKeys() {
  // One read may have fetched several keys, so the queue has to be emptied as well as the
  // console's own buffer.
  console.typedAhead.clear();
  win32.FlushConsoleInputBuffer(console.input);
}

void ReleaseConsole() {
  if (!InterlockedExchange(&taken, 0)) return;
  win32.SetConsoleMode(console.input, console.inputMode);
  win32.SetConsoleMode(console.screen, console.screenMode);
}

}  // namespace zelq::host::windows
