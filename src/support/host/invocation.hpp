// How the program was started, kept for a host that can tell its program
// file by nothing better than its first argument. Kept once per process,
// whichever host stands behind the door.
#pragma once

#include <string>

namespace zelq::host {

struct Invocation {
  std::string argument;   // argv[0]
  std::string directory;  // the current directory at the start
};

// As NoteInvocation (process.hpp) left it; empty before.
const Invocation& TheInvocation();

}  // namespace zelq::host
