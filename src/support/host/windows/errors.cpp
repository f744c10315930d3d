/*
 * Turns Windows error numbers into the DOS codes the host's calls return, the kind of transfer
 * deciding where the error alone does not.
 */
#include "support/host/windows/errors.hpp"
#include "support/host/windows/door.hpp"

#include <windows.h>

#include "support/host/windows/system.hpp"

namespace zelq::host::windows {

// Never gives 0: even NO_ERROR ends as 162, so a failure cannot pass for success.
int DosCode(unsigned long error, Transfer transfer) {
  if (transfer == Transfer::Flush) return 160;
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return 2;
    case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE: case ERROR_DIRECTORY: case ERROR_FILENAME_EXCED_RANGE:
      return 3;
    case ERROR_TOO_MANY_OPEN_FILES: return 4;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION:
      return 5;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return 101;
    // Numbered far above 31, so the range below would miss it.
    case ERROR_IO_DEVICE:
      return transfer == Transfer::Write ? 160 : transfer == Transfer::Read ? 161 : 162;
    // ERROR_NOT_READY, 21, gives 150 + (21 - 19) = 152.
    default:
      // Windows errors 19 to 31 are DOS's device errors, from write-protect
      // to general failure.
      if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE)
        return 150 + static_cast<int>(error - ERROR_WRITE_PROTECT);
      return 162;
  }
}

// Tests the Windows error, since DosCode's 3 also covers malformed names.
bool Missing(unsigned long error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Call it before any other system call, which may overwrite the error.
int LastDosCode(Transfer transfer) { return DosCode(win32.GetLastError(), transfer); }

}  // namespace zelq::host::windows
