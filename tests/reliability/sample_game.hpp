// The game tree that every fault run starts from, and what each of its files
// holds before and after the upgrade. Nodes 0 and 1 name one command list,
// node 7 a list of its own; configuration files of two records, player files
// of four. The tree lies in a drive tree (drive_c/GAME), so that the program
// directory is C:\GAME\ wherever the test's temporary directory lies.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelq::testing {

struct SampleNode {
  std::string oldConfig, newConfig;    // Quorvex.Cfg before, and after pass 3
  std::string oldPlayers, newPlayers;  // Players.Qvx before, Player.Qvx after pass 2
};

struct SampleList {
  std::string dir;         // below the game directory, as hostDir names it
  std::vector<int> nodes;  // whose launch lines it holds
  std::string old;
};

struct Sample {
  std::map<int, SampleNode> nodes;
  std::vector<SampleList> lists;
};

// Made once per process; the expected bytes come from the layouts alone.
const Sample& TheSample();

std::filesystem::path GameBelow(const std::filesystem::path& root);
// A fresh copy of the sample tree below `root`, with the program in it.
void PlaceSample(const std::filesystem::path& root);

// Every spelling under which the program reaches a file or directory of the
// game below `root`: the relative names it composes from the game directory,
// the full ones of the configuration converter and of descriptors, and its
// own path, which it reads to learn the program directory.
std::vector<std::string> GamePaths(const std::filesystem::path& root);

// The list with the launch lines of `rewritten` replaced by their call lines.
std::string ListVersion(const SampleList& list, const std::set<int>& rewritten);

}  // namespace zelq::testing
