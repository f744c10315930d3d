// The DOS failure code for a host error.
#pragma once

namespace zelq::host::posix {

enum class Transfer { Read, Write, Other };

// ENOENT gives 2: callers reach the system only once the directory is known.
int DosCode(int error, Transfer transfer = Transfer::Other);

}  // namespace zelq::host::posix
