// The DOS failure code for a Windows error.
#pragma once

#include "support/host/host_namespace.hpp"

namespace ZELQ_HOST_NAMESPACE::windows {

enum class Transfer { Read, Write, Flush, Other };

// A failed flush is a write fault, whatever the error.
int DosCode(unsigned long error, Transfer transfer = Transfer::Other);
// The code of the calling thread's last error.
int LastDosCode(Transfer transfer = Transfer::Other);

}  // namespace ZELQ_HOST_NAMESPACE::windows
