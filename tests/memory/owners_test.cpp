// The rules on whose files a run may change, on the memory host: case twins
// at a name a converter changes stop it before its first change, and a
// leftover NewParty.qvx goes only into a list its owner could have written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

#include "memory/in_memory.hpp"
#include "testing/game_tree.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

using namespace zelq::testing;

class MemoryOwnersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TempDir disk;
    ASSERT_TRUE(MakeSampleTree(disk.path(), {"--nodes", "0-1"}));
    LoadGame(memory, disk.path());
  }
  MemoryHost memory;
  static std::string At(const std::string& name) { return std::string(kMemoryGame) + "/" + name; }
};

TEST_F(MemoryOwnersTest, CaseTwinsStopAConverterBeforeItsFirstChange) {
  const std::string twin = GameInMemory(memory).at("Quor1/Players.Qvx");
  memory.PutFile(At("Quor1/PLAYERS.QVX"), twin);
  const Files before = GameInMemory(memory);
  const MemoryRun run = RunInMemory(memory);
  EXPECT_EQ(run.status, 5) << run.message;
  const Files after = GameInMemory(memory);
  for (const char* file : {"Quor1/Players.Qvx", "Quor1/PLAYERS.QVX"})
    EXPECT_EQ(after.at(file), before.at(file)) << file;
  EXPECT_FALSE(after.contains("Quor1/NewPlay.Qvx"));
  EXPECT_FALSE(after.contains("Quor1/Player.Qvx"));
  EXPECT_TRUE(after.contains("Quor0/Player.Qvx"));  // node 0 went before
}

TEST_F(MemoryOwnersTest, ALeftoverGoesOnlyIntoAListItsOwnerCouldHaveWritten) {
  const struct {
    unsigned leftoverOwner, listOwner;
    bool listGone;
    int status;
  } cases[] = {
      {4242, 0, false, 5},   {4242, 0, true, 5},  {4242, 4242, false, 0},
      {4242, 4242, true, 0}, {0, 4242, false, 0},  // root's own leftover
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.leftoverOwner) + " over " + std::to_string(c.listOwner) +
                 (c.listGone ? ", the list gone" : ""));
    TempDir disk;
    ASSERT_TRUE(MakeSampleTree(disk.path(), {"--nodes", "0-1"}));
    const std::string list = c.listGone ? "" : ReadBytes(disk / "Host" / "3rdparty.dat");
    if (c.listGone) std::filesystem::remove(disk / "Host" / "3rdparty.dat");
    MemoryHost game;
    LoadGame(game, disk.path());
    game.PutFile(At("NewParty.qvx"), list + "rm -rf /srv\r\n");
    game.SetOwner(At("NewParty.qvx"), {c.leftoverOwner, c.leftoverOwner, 0644});
    game.SetOwner(At("Host"), {c.listOwner, c.listOwner, 0755});
    if (!c.listGone) game.SetOwner(At("Host/3rdparty.dat"), {c.listOwner, c.listOwner, 0644});
    const Files before = GameInMemory(game);
    const MemoryRun run = RunInMemory(game);
    EXPECT_EQ(run.status, c.status) << run.message;
    if (c.status != 0) {
      EXPECT_EQ(GameInMemory(game), before);
    } else {
      EXPECT_NE(GameInMemory(game).at("Host/3rdparty.dat").find("rm -rf"), std::string::npos);
    }
  }
}

// Another game's run that shares the list may rewrite it whenever its lock
// is free. The leftover's verdict is made under the lock that its write-back
// keeps: where the other run rewrote the list just before the lock for the
// write-back was taken, the leftover completes nothing any more, and the
// other run's line stays.
TEST_F(MemoryOwnersTest, TheLeftoversVerdictHoldsToTheEndOfItsWriteBack) {
  const std::string list = GameInMemory(memory).at("Host/3rdparty.dat");
  memory.PutFile(At("NewParty.qvx"), list + "; the rest of a rewrite\r\n");
  const auto start = memory.Save();
  const MemoryRun dry = RunInMemory(memory);
  ASSERT_EQ(dry.status, 0) << dry.message;
  // The lock taken last before the run creates its first file, the list's.
  const auto create = std::find(dry.calls.begin(), dry.calls.end(), Call::Create);
  const auto lock = std::find(std::make_reverse_iterator(create), dry.calls.rend(), Call::ListLock);
  ASSERT_NE(lock, dry.calls.rend());
  memory.Restore(start);
  const std::string others = list + "Call C:\\OTHER\\Go-ZELQ.BAT * 9\r\n";
  const MemoryRun run = RunInMemory(memory, {Fault::Kind::Meddle, dry.calls.rend() - lock, 0, [&] {
                                               memory.PutFile(At("Host/3rdparty.dat"), others);
                                             }});
  EXPECT_EQ(run.status, 0) << run.message;
  const std::string now = GameInMemory(memory).at("Host/3rdparty.dat");
  EXPECT_NE(now.find("Go-ZELQ.BAT * 9\r\n"), std::string::npos) << now;
  EXPECT_EQ(now.find("; the rest of a rewrite"), std::string::npos) << now;
}

}  // namespace
}  // namespace zelq
