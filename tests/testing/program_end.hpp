// The end of a program that runs in the test's own process, thrown so that
// the test goes on: its own end (status, and the failure message when there
// is one), or a kill or power cut at a call (status -1).
#pragma once

#include <string>

namespace zelq::testing {

struct ProgramEnd {
  int status = 0;
  std::string message;
};

}  // namespace zelq::testing
