/*
 * Turns a key-down event into a PC key by tests in a fixed order: function and cursor keys,
 * Shift-Tab, Alt combinations, and last the character's code page byte. Alt comes before the
 * character because an Alt-letter event can carry one too.
 */
#include "support/host/windows/console_keys.hpp"

#include "support/pc/glyphs.hpp"
#include "support/pc/keys.hpp"

namespace zelq::host::windows {
namespace {

std::optional<PcKey> PcKeyOf(WORD virtualKey) {
  // Needs PcKey to begin with F1 to F12 in order: VK_F3 becomes value 2.
  if (virtualKey >= VK_F1 && virtualKey <= VK_F12) return static_cast<PcKey>(virtualKey - VK_F1);
  switch (virtualKey) {
    case VK_UP: return PcKey::Up;
    case VK_DOWN: return PcKey::Down;
    case VK_RIGHT: return PcKey::Right;
    case VK_LEFT: return PcKey::Left;
    case VK_HOME: return PcKey::Home;
    case VK_END: return PcKey::End;
    case VK_PRIOR: return PcKey::PageUp;
    case VK_NEXT: return PcKey::PageDown;
    case VK_INSERT: return PcKey::Insert;
    case VK_DELETE: return PcKey::Delete;
    default: return std::nullopt;
  }
}

Key Extended(std::uint8_t code) { return {code, true}; }

}  // namespace

std::optional<Key> KeyOfEvent(WORD virtualKey, wchar_t character, DWORD controlKeys) {
  KeyModifiers held{(controlKeys & SHIFT_PRESSED) != 0,
                    (controlKeys & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0,
                    (controlKeys & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0};
  if (auto key = PcKeyOf(virtualKey)) return Extended(ScanCode(*key, held));
  if (virtualKey == VK_TAB && held.shift && !held.ctrl && !held.alt) return Extended(kShiftTabScanCode);
  // Ctrl and Alt together are AltGr where they make a character.
  bool altGr = held.ctrl && held.alt && character != 0;
  if (held.alt && !altGr) {
    bool letterOrDigit = (virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9');
    // These virtual keys equal the ASCII capitals and digits, so the cast gives the character;
    // AltScanCode must have a code for each of them.
    if (letterOrDigit) return Extended(*AltScanCode(static_cast<char>(virtualKey)));
    return std::nullopt;
  }
  if (character == 0) return std::nullopt;
  int byte = CodePageByte(character);
  // A character outside the code page gives no key at all.
  if (byte < 0) return std::nullopt;
  return Key{static_cast<std::uint8_t>(byte), false};
}

}  // namespace zelq::host::windows
