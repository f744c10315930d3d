// The door's calls and the rehearsal's questions as the Windows host answers
// them, in the host's own namespace; host.cpp makes the door's object of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/host/files.hpp"
#include "support/host/host.hpp"

namespace zelq::host::windows {
#include "support/host/system_calls.inc"
}  // namespace zelq::host::windows
