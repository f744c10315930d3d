// The DOS failure code for a host error.
#pragma once

#include "support/host/host_namespace.hpp"

namespace ZELQ_HOST_NAMESPACE::posix {

enum class Transfer { Read, Write, Other };

// ENOENT gives 2: callers reach the system only once the directory is known.
int DosCode(int error, Transfer transfer = Transfer::Other);
// The name, or a directory on its way, is not there: the one error test for
// a missing name. Every other error is a look-up that failed.
bool Missing(int error);

}  // namespace ZELQ_HOST_NAMESPACE::posix
