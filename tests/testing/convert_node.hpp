// One converter for one node, run in a process of its own whose program file
// lies in a given directory, as the program's would when copied there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"  // ProgramDirText, for what a converter composes
#include "testing/process.hpp"

namespace zelq::testing {

// converter: "list", "player" or "config". Runs in `cwd`, by default the
// program directory itself.
Ended ConvertNode(const std::filesystem::path& programDir, std::string_view converter, int node);
Ended ConvertNode(const std::filesystem::path& programDir, std::string_view converter, int node,
                  const std::filesystem::path& cwd);

// The same under strace with the given options (-o FILE among them, or the
// trace goes to standard error), for counting and failing system calls.
Ended ConvertNodeTraced(const std::filesystem::path& programDir, std::string_view converter,
                        int node, const std::vector<std::string>& straceOptions);

}  // namespace zelq::testing
