// Runs code that may end the process (a failure stop) in a child, or runs a
// program, and gives back what it wrote to standard output and how it ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelq::testing {

struct Ended {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string output;
};

// The child's standard output is a pipe; it exits with 0 if `body` returns.
Ended RunInChild(const std::function<void()>& body);

// argv[0] is the program's path; `input` is its standard input; it runs with
// no controlling terminal, in `directory`.
Ended RunProgram(const std::vector<std::string>& argv, const std::string& directory,
                 const std::string& input = "");

}  // namespace zelq::testing
