// The README's back-up step and its way back, run as an operator copies them
// from there, on a game tree in a temporary directory.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zelq::testing {

// The back-up lists against what the upgrade did, over all trees of a test.
struct BackupTally {
  int trees = 0, changed = 0, created = 0, unlisted = 0, restored = 0;
  ~BackupTally();
};

// The README's back-up step for the game in `game`, `upgrade`, then its way
// back: every file below `root` that the upgrade changed, created or deleted
// must stand in a list (a created one in the second), the way back must give
// back the tree byte for byte, and `report`, the check's, must count the lists.
void ExpectBackedUp(const std::filesystem::path& root, const std::filesystem::path& game,
                    const std::vector<std::string>& checkArguments, const std::string& report,
                    const std::function<void()>& upgrade, BackupTally& tally);

}  // namespace zelq::testing
