// A game tree as the tests see it: made by the sample tree maker, read back
// whole, and what the upgrade must leave of it, computed from the layouts.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zelq::testing {

// Relative path to bytes.
using Files = std::map<std::string, std::string>;

// Runs the sample tree maker with `options` on `tree`; true when it succeeded.
bool MakeSampleTree(const std::filesystem::path& tree, std::vector<std::string> options);

// Every regular file below `tree` except a program named zelq-upgrade.
Files FilesBelow(const std::filesystem::path& tree);

// Names first, then each file's bytes, so that a failure names the file.
void ExpectFiles(const Files& actual, const Files& expected);

// The full DOS name of an existing file or directory outside a drive tree,
// with backslashes: on POSIX Z: and its path, on Windows its path.
std::string DosPath(const std::filesystem::path& path);
// The program directory text for a program file in `directory` outside a
// drive tree: its DOS name, a backslash, upper-cased.
std::string ProgramDirText(const std::filesystem::path& directory);
std::string ExpectedLaunchLine(const std::filesystem::path& programDir, int node);
std::string ExpectedCallLine(const std::filesystem::path& programDir, int node);

// A sample tree of `nodes` (list in Host), run from its own directory: every
// node through all three passes, or, with a stop in pass 3 at `stoppedAt`,
// that node's configuration as the stop leaves it and the later ones'
// untouched.
Files Upgraded(const std::filesystem::path& tree, const Files& before,
               const std::vector<int>& nodes, int stoppedAt = 256);

}  // namespace zelq::testing
