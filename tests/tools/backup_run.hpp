// The README's back-up step and its way back, run as an operator copies them
// from there, on a game tree in a temporary directory.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/process.hpp"

namespace zelq::testing {

// The back-up step for the game in `game` into the fresh directory `backup`,
// zelq-check run with `checkArguments` besides the README's own.
Ended BackUp(const std::filesystem::path& game, const std::filesystem::path& backup,
             const std::vector<std::string>& checkArguments);
// Its way back, from `backup`.
Ended GoBack(const std::filesystem::path& backup);

// The paths of a NUL-separated list.
std::set<std::string> PathsIn(const std::filesystem::path& list);

}  // namespace zelq::testing
