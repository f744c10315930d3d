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
  std::vector<std::string> problems;
};

Verdict Judge(const std::filesystem::path& game);

}  // namespace zelq::testing
