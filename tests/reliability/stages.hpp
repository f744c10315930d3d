// What a run left of the sample game: whether every file's data still stands
// whole somewhere, and whether the files are in one of the stages through
// which each converter takes them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zelq::testing {

struct Verdict {
  bool lost = false;      // some node's or list's data is whole in none of its files
  bool offStage = false;  // a skipped deletion left a file beside its successor
  std::vector<std::string> problems;
};

// `wentOn`: the run ended normally although a call failed. A failed
// existence query is no failure of the program, so the deletion behind it
// may have been skipped; only then is a 1.0 player file allowed to stand
// beside its converted successor.
Verdict Judge(const std::filesystem::path& game, bool wentOn);

}  // namespace zelq::testing
