// The DOS failure code for a Windows error.
#pragma once

namespace zelq::host::windows {

enum class Transfer { Read, Write, Other };

int DosCode(unsigned long error, Transfer transfer = Transfer::Other);
// The code of the calling thread's last error.
int LastDosCode(Transfer transfer = Transfer::Other);

}  // namespace zelq::host::windows
