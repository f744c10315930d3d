// Game trees that whole runs start from, and what each of their files holds
// before and after the upgrade. A game lies in a drive tree (drive_c/GAME),
// so that the program directory is C:\GAME\ wherever it lies.
//
// The reliability sample: nodes 0 and 1 name one command list, node 7 a list
// of its own; configuration files of two records, player files of four.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/owners.hpp"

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
  // By a list's dir: the first part of a version that an earlier version's
  // write-back left cut, where the game begins so.
  std::map<std::string, std::string> cutAtStart;
};

// A node's lines in a list of the sample game, which lies in C:\GAME\.
std::string SampleLaunchLine(int node);
std::string SampleCallLine(int node);

// Makes a game of the sample tree maker in `game`: each list's nodes (the
// list in its directory), with player and configuration records as given;
// the expected bytes come from the layouts alone.
Sample MakeGame(const std::filesystem::path& game, const std::vector<SampleList>& lists,
                int players, int configs);

// The reliability sample: nodes 0 and 1 naming one list, node 7 another;
// four player records and two configuration records a node.
Sample MakeTheSample(const std::filesystem::path& game);
// The same, made once per process.
const Sample& TheSample();
// Its files' owners and permissions, varied, which every copy of it has.
const Owners& TheSampleOwners();

std::filesystem::path GameBelow(const std::filesystem::path& root);
// A fresh copy of the sample tree below `root`, with the program in it and
// the owners and permissions of TheSampleOwners.
void PlaceSample(const std::filesystem::path& root);

// Every spelling under which the program reaches a file or directory of the
// game below `root`: the relative names it composes from the game directory,
// the full ones of the configuration converter and of descriptors, and its
// own path, which it reads to learn the program directory.
std::vector<std::string> GamePaths(const std::filesystem::path& root);

// The list with the launch lines of `rewritten` replaced by their call lines.
std::string ListVersion(const SampleList& list, const std::set<int>& rewritten);

}  // namespace zelq::testing
