// The DOS failure code for a host error.
#pragma once

#include "support/host/host_namespace.hpp"

namespace ZELQ_HOST_NAMESPACE::posix {

enum class Transfer { Read, Write, Flush, Other };

// ENOENT gives 2: callers reach the system only once the directory is known.
// A failed flush is a write fault, whatever the error.
int DosCode(int error, Transfer transfer = Transfer::Other);

}  // namespace ZELQ_HOST_NAMESPACE::posix
