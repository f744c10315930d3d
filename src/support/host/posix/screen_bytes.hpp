// The bytes that make a VT100 terminal, or a plain stream, show a console's
// screen steps.
#pragma once

#include <string>

#include "support/host/terminal.hpp"

namespace zelq::host::posix {

void AppendScreenBytes(const ScreenUpdate& update, std::string& out);

}  // namespace zelq::host::posix
