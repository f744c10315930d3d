// The host's console devices: the keyboard and screen of the terminal the
// process runs on, the break request, and the terminal's own settings.
//
// The screen understands VT100 sequences and the keyboard sends them; where
// there is no terminal, standard input and output stand in as plain streams.
#pragma once

#include <string>
#include <string_view>

namespace zelq::host {

// Binds the console to the terminal: raw keys without echo, the break
// request taken over, the settings given back on every way out. False when
// the process has no terminal.
bool TakeTerminal();

struct ScreenSize {
  int columns = 0;  // 0 where unknown
  int rows = 0;
};
ScreenSize TerminalSize();

// All bytes go out in one system write.
void WriteScreen(std::string_view bytes);

enum class KeyWait { Bytes, TimedOut, Break, Ended };
// Appends what came from the keyboard, waiting at most `milliseconds` for it
// (a negative time waits without limit). Break as soon as a break is
// requested, even while waiting; Ended when a plain stream has run dry.
KeyWait ReadKeyboard(std::string& bytes, int milliseconds);

// True when a break was requested since the last call: on POSIX the
// terminal's quit key (Ctrl-\) or SIGINT.
bool TakeBreakRequest();

// Throws away the keys typed ahead.
void DropTypedAhead();

// Gives the terminal its own settings back. Async-signal-safe; harmless when
// the terminal was never taken or is already given back.
void ReleaseTerminal();

}  // namespace zelq::host
