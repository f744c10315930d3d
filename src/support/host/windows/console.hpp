// The Windows console through its own API: cells and the cursor placed by
// call, keys as input events. No virtual-terminal sequence is ever sent.
#pragma once

#include <windows.h>

#include <optional>

#include "support/host/terminal.hpp"

namespace zelq::host::windows {

// Takes the console when standard input is one: keys without echo, Ctrl-C
// as a character, no wrapping of its own. `breakEvent` is set on a break
// request and ends a wait for a key. False without a console.
bool TakeConsole(HANDLE breakEvent);
ScreenSize ConsoleSize();
ScreenPoint ConsoleCursor();
void DrawConsole(const ScreenUpdate& update);
// Waits for a key or for `breakEvent`; false on the event or when the
// console gives no more input.
bool ReadConsoleKey(Key& key);
void DropConsoleKeys();
// Gives the console its modes back; harmless when not taken or given back.
void ReleaseConsole();

// The control handler of console and plain streams alike: Ctrl-C and
// Ctrl-Break, typed or sent from outside, request a break; every other
// event is left to the next handler.
BOOL WINAPI RequestBreak(DWORD event);

}  // namespace zelq::host::windows
