// The upgrade run as its operator runs it without a terminal (in the game
// directory, the answer Y on standard input), under strace, which fails or
// kills one system call. Safe to call from several threads at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelq::testing {

struct TracedRun {
  int status = -1;      // exit status; -1 when a signal ended the run
  bool killed = false;  // ended by SIGKILL
  std::string output;   // the program's standard output
  std::string log;      // strace's
};

// `options` go to strace ahead of the program; the log goes to `scratch`.
TracedRun RunUnderStrace(const std::filesystem::path& game, const std::vector<std::string>& options,
                         const std::filesystem::path& scratch);

// One line of a log written with -y: "123 openat(AT_FDCWD</g>, "Quor0", ...) = 5</g/Quor0>".
struct Call {
  std::string name;    // "openat"
  std::string fdPath;  // the path of a first argument that is a descriptor, else empty
  std::string text;    // the string argument that names a file, else empty
  std::string result;  // what follows " = "
  std::string line;
};

std::vector<Call> CallsOf(std::string_view log);

}  // namespace zelq::testing
