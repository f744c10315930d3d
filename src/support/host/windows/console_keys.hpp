// A console's key events taken as the keys of a PC keyboard.
#pragma once

#include <windows.h>

#include <optional>

#include "support/host/terminal.hpp"

namespace zelq::host::windows {

// The key that a key-down event gives, by its virtual key, its character and
// the Shift, Ctrl and Alt state; nothing for a key the PC gives no key for.
std::optional<Key> KeyOfEvent(WORD virtualKey, wchar_t character, DWORD controlKeys);

}  // namespace zelq::host::windows
