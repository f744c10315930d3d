// Programs run under strace, which lists, fails or kills their system calls,
// and the log it writes read back as calls.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/process.hpp"

namespace zelq::testing {

// strace as the build found it; empty when it is not installed.
std::string StracePath();

// The command line that runs `program` (its argv) under strace with `options`.
std::vector<std::string> UnderStrace(const std::vector<std::string>& options,
                                     const std::vector<std::string>& program);

// One line of a log: "123 openat(AT_FDCWD</g>, "Quor0", ...) = 5</g/Quor0>" (-y).
struct Call {
  std::string name;                    // "openat"
  std::vector<std::string> arguments;  // as logged, split at the top level
  int fd = -1;                         // a first argument that is a descriptor
  std::string fdPath;                  // its path (-y), else empty; "/g/#123" when unnamed
  std::string text;                    // the first string argument, its escapes undone
  std::string result;                  // what follows " = "
  std::string line;
};

std::vector<Call> CallsOf(std::string_view log);

struct TracedRun {
  Status status = -1;
  std::string output;  // the program's standard output
  std::vector<Call> calls;
};

// Runs `program` under strace with `options` (the log is the runner's) and
// without a terminal, in `directory`, with `input` on its standard input.
TracedRun RunTraced(const std::vector<std::string>& options,
                    const std::vector<std::string>& program,
                    const std::filesystem::path& directory, std::string_view input = "");

}  // namespace zelq::testing
