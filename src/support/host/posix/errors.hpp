// The DOS failure code for a host error.
#pragma once

namespace zelq::host::posix {

enum class Transfer { Read, Write, Flush, Other };

// ENOENT gives 2: callers reach the system only once the directory is known.
// A failed flush is a write fault, whatever the error.
int DosCode(int error, Transfer transfer = Transfer::Other);
// The name, or a directory on its way, is not there: the one error test for
// a missing name. Every other error is a look-up that failed.
bool Missing(int error);

}  // namespace zelq::host::posix
