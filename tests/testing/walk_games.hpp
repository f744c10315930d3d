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
  // Every `stride`th point of the plan is walked: for the games whose runs
  // repeat one step many times over (a configuration's records, a list's
  // nodes).
  int stride = 1;
  // false: as on a file system that makes no unnamed files, where a file
  // made from another is the process's with 0600 until it is given away
  // (the memory host's walk).
  bool unnamedFiles = true;
  // The same for the kills and power cuts, where they are walked closer
  // (0: as the failures).
  int endStride = 0;
};

// One test: a game, and the share of its points it walks, the `slice`th of
// `slices`. The slices are GoogleTest's shards: a game has as many as the
// process was started with (GTEST_TOTAL_SHARDS, 1 without), so that the
// shard GTEST_SHARD_INDEX runs the slice of that number of every game.
struct WalkPart {
  WalkGame game;
  int slice = 0;
  int slices = 1;
};

// The parts of the games, one a slice, and their names.
std::vector<WalkPart> WalkParts(std::initializer_list<WalkGame> games);
std::string WalkPartName(const ::testing::TestParamInfo<WalkPart>& info);

// One call of a clean run as a walk sees it: its kind, and whether it may
// have changed the tree (a flush among the changes, for a power cut).
struct WalkCall {
  std::string kind;
  bool changes = false;
};

// The points of a walk, places in a clean run's calls (from 0), planned
// once from that run. A kill or a power cut at a call that changes nothing
// leaves what one at the next changing call leaves: the ends come once per
// gap between changing calls, at the changing call, and at the run's last
// call. The failures come at every changing call, and once in each gap at
// a call that only looks (a read, a look-up): of the kinds the gap makes,
// the one failed longest ago, so that every kind comes again and again.
// `ZELQ_WALK=full` in the environment plans every call for both, to show
// that the points left out give the verdicts of those walked.
struct WalkPlan {
  std::vector<std::size_t> ends, failures;
  bool full = false;
  // The gap of each call: the place of the end that stands for it.
  std::vector<std::size_t> endFor;
};
WalkPlan PlanWalk(const std::vector<WalkCall>& calls);
// The points of the plan that the part walks: every `stride`th of its ends
// or of its failures, and of those the part's slice.
std::vector<std::size_t> EndsOf(const WalkPart& part, const WalkPlan& plan);
std::vector<std::size_t> FailuresOf(const WalkPart& part, const std::vector<std::size_t>& failures);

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
