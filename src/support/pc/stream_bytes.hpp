// The bytes that carry a console's screen step on a stream, terminal or not.
#pragma once

#include <string>

#include "support/pc/screen_steps.hpp"

namespace zelq {

// The glyphs in UTF-8, BEL, BS, CR, and LF for Down and Scroll alike. False
// for Place and Clear, which no plain stream carries.
bool AppendStreamBytes(const ScreenUpdate& update, const ScreenStep& step, std::string& out);

}  // namespace zelq
