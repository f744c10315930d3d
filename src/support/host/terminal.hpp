// The host's console devices: the screen and keyboard of the terminal the
// process runs on, the break request, and the terminal's own settings.
//
// The door speaks of the console's cells and keys, not of any terminal's
// bytes: the shared console works out wrapping, scrolling, glyphs and every
// cursor position, and the host only carries its steps out. Where there is
// no terminal, standard input and output stand in as plain streams.
#pragma once

#include <cstdint>
#include <optional>

#include "support/pc/screen_steps.hpp"

namespace zelq::host {

// Binds the console to the terminal: raw keys without echo, the break
// request taken over, the settings given back on every way out. False when
// standard input is not the process's terminal (a pipe, a file), when it has
// none, or one that cannot place a cursor (on POSIX: TERM dumb or unset); the
// plain streams serve then.
bool TakeTerminal();

struct ScreenSize {
  int columns = 0;  // 0 where unknown
  int rows = 0;
};
ScreenSize TerminalSize();

// Where the terminal's cursor stands, as it says, once after TakeTerminal;
// nothing where it does not tell. Keys that arrive meanwhile stay for
// ReadKey, in their order.
std::optional<ScreenPoint> TerminalCursor();

// Carries the steps out at once; on a terminal in one system write. A plain
// stream gets the glyphs, and BEL, BS, CR and LF for Beep, Left, Return and
// Down; no other step comes to it. Console output reports no failure.
void DrawScreen(const ScreenUpdate& update);

// A key as the PC's keyboard gives it.
struct Key {
  std::uint8_t code = 0;  // its code page 437 character, or its PC scan code
  bool extended = false;  // true for a key without a character
};

enum class KeyWait { Key, Break, Ended };
// Waits for the next key without limit. Break as soon as a break is
// requested, even while waiting; Ended when a plain stream has run dry.
KeyWait ReadKey(Key& key);

// True when a break was requested since the last call: on POSIX the
// terminal's quit key (Ctrl-\) or SIGINT.
bool TakeBreakRequest();

// Throws away the keys typed ahead.
void DropTypedAhead();

// Gives the terminal its own settings back. Async-signal-safe; harmless when
// the terminal was never taken or is already given back.
void ReleaseTerminal();

}  // namespace zelq::host
