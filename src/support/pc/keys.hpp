// The PC keyboard's keys without a character and their scan codes: one table
// for every host, whatever its keyboard sends.
#pragma once

#include <cstdint>
#include <optional>

namespace zelq {

enum class PcKey : std::uint8_t {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Up, Down, Right, Left, Home, End, PageUp, PageDown, Insert, Delete,
};

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The PC lets Alt win over Ctrl, and Ctrl over Shift.
std::uint8_t ScanCode(PcKey key, KeyModifiers held);

// Alt with a letter (either case) or a digit gives the scan code of that
// key; nothing for any other character.
std::optional<std::uint8_t> AltScanCode(char c);

inline constexpr std::uint8_t kShiftTabScanCode = 0x0F;

}  // namespace zelq
