// The bytes that carry a console's screen step on a stream, terminal or not.
#pragma once

#include <string>

#include "support/host/terminal.hpp"

namespace zelq {

// The glyphs in UTF-8, BEL, BS, CR, and LF for Down and Scroll alike. False
// for Place and Clear, which no plain stream carries.
bool AppendStreamBytes(const host::ScreenUpdate& update, const host::ScreenStep& step,
                       std::string& out);

}  // namespace zelq
