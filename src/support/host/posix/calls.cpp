#include "support/host/posix/calls.hpp"

namespace zelq::host::posix {

// Constant: no start-up code runs before it is set, a test build's neither.
constinit SystemCalls os = {
    ZELQ_POSIX_CALLS(ZELQ_POSIX_CALL_ADDRESS, ZELQ_POSIX_STEADY_ADDRESS)};

}  // namespace zelq::host::posix
