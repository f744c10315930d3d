// A failure message of the upgrade read back: the step that stopped, from the
// location, which is unique to each check site of one build.
#pragma once

#include <string>
#include <string_view>

namespace zelq::check {

// `message`: "Runtime error 005 at 7297:003F." or the location alone. The
// step in a line, and what to mend; empty when no check site has the location.
std::string StepOf(std::string_view message);

// The whole explanation for --explain, as lines; false when the message
// names no location of this build.
bool Explain(std::string_view message, std::string& text);

}  // namespace zelq::check
