// What a terminal's keyboard sends, taken as the keys of a PC keyboard, and
// the terminal's answer to the cursor question among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelq::host::posix {

// Makes a terminal answer with its cursor position.
inline constexpr std::string_view kAskCursor = "\x1b[6n";

enum class KeyKind {
  Dropped,    // bytes of no key the PC has
  Character,  // a key with a character: code is its code page 437 byte
  Extended,   // a key without one: code is its PC scan code
};

struct TypedKey {
  std::size_t used = 0;  // bytes taken from the input; 0 when more are needed
  KeyKind kind = KeyKind::Dropped;
  std::uint8_t code = 0;
};

// The first key of the input. `complete` says that no more bytes belong to
// it: a lone ESC is then the Escape key, and a cut sequence is dropped.
TypedKey DecodeKey(std::string_view input, bool complete);

// Takes the first complete cursor position report (ESC [ row ; col R) out of
// the input, leaving the keys around it in their order.
bool TakeCursorReport(std::string& input, int& column, int& row);

}  // namespace zelq::host::posix
