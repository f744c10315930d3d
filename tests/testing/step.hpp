// The step that the tests' own checks name: a test's check is a site as the
// upgrade's are, with a location of its own.
#pragma once

#include "support/sites.hpp"

namespace zelq::testing {

inline constexpr Step kTested{"the test,", "checks", "its files"};

}  // namespace zelq::testing
