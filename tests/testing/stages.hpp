// What a run left of a sample game: whether every file's data still stands
// whole somewhere, and whether the files are in one of the stages through
// which each converter takes them.
#pragma once

#include <string>
#include <vector>

#include "testing/game_tree.hpp"
#include "testing/sample_game.hpp"

namespace zelq::testing {

struct Verdict {
  bool lost = false;      // some node's or list's data is whole in none of its files
  std::vector<std::string> problems;
};

// What the disk kept of the writes not flushed when the run ended: all of
// them, or a first part, in their order (after a kill, or where nothing is
// cached); or any of them (after a power cut).
enum class Writes { InOrder, AnyOrder };

// `game`: every file below the game directory, the program's own left out.
Verdict Judge(const Files& game, const Sample& sample = TheSample(),
              Writes writes = Writes::InOrder);

}  // namespace zelq::testing
