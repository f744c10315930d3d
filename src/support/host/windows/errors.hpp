// The DOS failure code for a Windows error.
#pragma once

namespace zelq::host::windows {

enum class Transfer { Read, Write, Flush, Other };

// A failed flush is a write fault, whatever the error.
int DosCode(unsigned long error, Transfer transfer = Transfer::Other);
// The name, or a directory on its way, is not there: the one error test for
// a missing name. Every other error is a look-up that failed.
bool Missing(unsigned long error);
// The code of the calling thread's last error.
int LastDosCode(Transfer transfer = Transfer::Other);

}  // namespace zelq::host::windows
