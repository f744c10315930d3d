// Writing a whole text to a stream handle.
#pragma once

#include <windows.h>

#include <string_view>

#include "support/host/windows/system.hpp"

namespace zelq::host::windows {

// Goes on after a partial write; stops at the first failure, unreported, as
// console and message writes have nobody to report it to.
inline void WriteAll(HANDLE stream, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD put = 0;
    if (!win32.WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
        put == 0)
      return;
    bytes.remove_prefix(put);
  }
}

}  // namespace zelq::host::windows
