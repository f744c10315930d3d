// A player file that another program grows or cuts while the upgrade runs,
// at every call of the run in turn: the file is converted whole as it stood
// before or after the change, or the run stops with 32 and leaves it as the
// change made it, and run again it converts that whole. It is never
// converted in part and deleted.
#include <gtest/gtest.h>

#include <string>

#include "memory/in_memory.hpp"
#include "testing/expected_records.hpp"
#include "testing/failure_message.hpp"
#include "testing/sample_game.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

using namespace zelq::testing;

// The path of the file whose name ends in `suffix`, as the tree spells it.
std::string Named(const Files& files, const std::string& suffix) {
  for (const auto& [path, bytes] : files) {
    if (path.ends_with(suffix)) return path;
  }
  return {};
}

TEST(ChangedFileTest, AFileThatChangesSizeIsConvertedWholeOrStopsWith32) {
  TempDir disk;
  // Three blocks of records, so that a change may fall between two reads.
  const Sample sample = MakeGame(disk.path() / "GAME", {{"Host", {5}, {}}}, 450, 1);
  const std::string old = sample.nodes.at(5).oldPlayers;
  const struct {
    const char* what;
    std::string changed;
  } changes[] = {
      {"grown by a record", old + old.substr(0, kOldPlayerSize)},
      {"cut to its first 250 records", old.substr(0, 250 * kOldPlayerSize)},
  };
  for (const auto& change : changes) {
    MemoryHost memory;
    LoadGame(memory, disk.path() / "GAME");
    const Files before = GameInMemory(memory);
    const std::string players = Named(before, "/Players.Qvx");
    ASSERT_FALSE(players.empty());
    const std::string player = players.substr(0, players.size() - 11) + "Player.Qvx";
    const auto start = memory.Save();
    const long calls = static_cast<long>(RunInMemory(memory).calls.size());
    int stopped = 0;
    for (long n = 1; n <= calls; ++n) {
      const std::string point = std::string(change.what) + " at call " + std::to_string(n);
      memory.Restore(start);
      const MemoryRun run = RunInMemory(
          memory, {Fault::Kind::Meddle, n, 0, [&] {
                     memory.Rewrite(std::string(kMemoryGame) + "/" + players, change.changed);
                   }});
      const Files left = GameInMemory(memory);
      if (run.status == 0) {
        ASSERT_FALSE(left.contains(players)) << point;
        const std::string& made = left.at(player);
        EXPECT_TRUE(made == ExpectedPlayers(old) || made == ExpectedPlayers(change.changed))
            << point << ": converted in part, " << made.size() << " bytes";
        continue;
      }
      ++stopped;
      ASSERT_EQ(run.status, 32) << point << ": " << run.message;
      EXPECT_TRUE(IsFailureMessage(run.message, 32)) << point;
      EXPECT_EQ(left.at(players), change.changed) << point;
      EXPECT_EQ(left.count(player), before.count(player)) << point;
      const MemoryRun again = RunInMemory(memory);
      ASSERT_EQ(again.status, 0) << point << ", run again: " << again.message;
      EXPECT_EQ(GameInMemory(memory).at(player), ExpectedPlayers(change.changed)) << point;
    }
    // The change falls within the conversion at the calls from the old
    // file's opening to the size asked again: each of them stops.
    EXPECT_GE(stopped, 4) << change.what;
  }
}

}  // namespace
}  // namespace zelq
