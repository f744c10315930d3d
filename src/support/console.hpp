// The text console: the terminal's screen with the console's own cursor, and
// its keyboard as a PC's. A break request from the host ends the program with
// "^C" and status 255 at the next console write or key read.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelq {

// Once, right after StartProgram. Clears nothing; learns where the cursor is.
void StartConsole();
// Blank window, cursor at column 1 of row 1.
void ClearScreen();
// Counted from 1; a place outside the window changes nothing.
void MoveCursor(std::uint8_t column, std::uint8_t row);
// Text at the cursor, on the screen before the call returns.
void WriteText(std::string_view text);
// The text, then CR LF.
void WriteLine(std::string_view text = {});
// Waits for a key, no echo. A key without a character gives 0, and its PC
// scan code on the next call.
std::uint8_t ReadKeyChar();

}  // namespace zelq
