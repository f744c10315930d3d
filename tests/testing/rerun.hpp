// The rule for the run after a stop, one for every walk: run again without
// a fault, the upgrade finishes and leaves the tree as one uninterrupted run
// leaves it (its files, and their owners and modes where the walk sees
// them), or it stops with its code, its message saying the same, and
// changes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "testing/game_tree.hpp"
#include "testing/owners.hpp"

namespace zelq::testing {

// A tree as a walk sees it; no owners where the walk does not see them.
struct SeenTree {
  Files files;
  Owners owners;
};

// How the next run ended: its status, whether it said "All done!", the code
// of its failure message if it showed one.
struct NextRun {
  int status = 0;
  bool allDone = false;
  std::optional<int> messageCode;
};

struct RerunVerdict {
  bool finished = false;
  std::optional<int> stoppedWith;
  std::vector<std::string> problems;
};

// `left` the stop's tree, `after` the next run's; `finished` what one
// uninterrupted run leaves, and `before` the owners before any run.
RerunVerdict JudgeRerun(const SeenTree& left, const NextRun& run, const SeenTree& after,
                        const Files& finished, const Owners& before);

// The names of the files in which two trees differ, for a message.
std::string Differences(const Files& actual, const Files& expected);

}  // namespace zelq::testing
