#include "support/host/windows/system.hpp"

namespace zelq::host::windows {

// Constant: no start-up code runs before it is set, a test build's neither.
constinit SystemCalls win32 = {
#define ZELQ_WINDOWS_CALL_ADDRESS(name, ...) ::name,
    ZELQ_WINDOWS_CALLS(ZELQ_WINDOWS_CALL_ADDRESS, ZELQ_WINDOWS_CALL_ADDRESS)
#undef ZELQ_WINDOWS_CALL_ADDRESS
};

}  // namespace zelq::host::windows
