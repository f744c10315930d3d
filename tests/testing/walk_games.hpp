// The games the walks take, on the memory host and on the real ones, and how
// a walk spreads each over CTest's tests. Besides the sample: the trees that
// a killed run leaves, configurations at the layouts' edges, and lists of one
// node to all 256.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "testing/sample_game.hpp"

namespace zelq::testing {

struct WalkGame {
  const char* name;
  std::function<Sample(const std::filesystem::path& game)> make;
  int stride = 1;  // every `stride`th call is walked
  int shards = 1;  // CTest tests that share the calls walked
  // false: as on a file system that makes no unnamed files, where a file
  // made from another is the process's with 0600 until it is given away
  // (the memory host's walk).
  bool unnamedFiles = true;
  // A real host's walk: every call of a kind that a clean run makes this
  // many times or fewer is walked, of the rest every `stride`th.
  long fewCalls = 300;
};

// One CTest test: the calls walked of a game whose place among them modulo
// the shards is `shard`.
struct WalkPart {
  WalkGame game;
  int shard;
};

// The parts of the games, one a shard, and their names.
std::vector<WalkPart> WalkParts(std::initializer_list<WalkGame> games);
std::string WalkPartName(const ::testing::TestParamInfo<WalkPart>& info);

// What an interrupted run leaves that is provably partial: beside each whole
// old file a first part of its converted copy, and beside the whole lists a
// first part of one of them as rewritten.
Sample Leftovers(const std::filesystem::path& game);
// Another node's rewrite of the Other list stopped on its way back: the list
// holds a first part of it, NewParty.qvx all of it, which goes back first.
Sample ListCutOnItsWayBack(const std::filesystem::path& game);
// Configurations whose size, once converted, fits the 1.0 layout too.
Sample ConfigsOf777Records(const std::filesystem::path& game);
Sample ConfigsOf1554Records(const std::filesystem::path& game);
Sample OneNode(const std::filesystem::path& game);
Sample SixteenNodesOneList(const std::filesystem::path& game);
Sample AllNodesOneList(const std::filesystem::path& game);

}  // namespace zelq::testing
