// Which way the POSIX host under test was built: with Linux's own calls
// (change reports, unnamed files, /proc) or with POSIX's alone.
#pragma once

namespace zelq::testing {

inline constexpr bool kLinuxCalls = ZELQ_LINUX_CALLS;

}  // namespace zelq::testing
