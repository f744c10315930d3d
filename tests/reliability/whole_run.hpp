// A whole run of the upgrade on the sample game, under strace, with only the
// calls on the game's files and directories traced (and so counted by the
// tampering options).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/strace.hpp"

namespace zelq::testing {

// Places the sample game below `root` and runs the upgrade there; `options`
// choose the traced calls and the tampering. Without `unnamedFiles`, as on a
// file system that makes no unnamed files.
TracedRun WholeRun(const std::filesystem::path& root, const std::vector<std::string>& options,
                   bool unnamedFiles = true);
// The upgrade run again on the game below `root`, as the walk's second run.
Ended RunAgainIn(const std::filesystem::path& game, bool unnamedFiles);

// A run with nothing tampered with, all file calls traced: made once per
// process for each kind of file system.
struct Baseline {
  std::filesystem::path game;  // where it ran; gone since
  TracedRun run;
  std::vector<Call> calls;
  std::map<std::string, int> counts;  // calls of each system call
};
const Baseline& TheBaseline(bool unnamedFiles = true);

}  // namespace zelq::testing
