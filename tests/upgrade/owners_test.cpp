// Whole runs as root over a tree that the game's user owns, where the files
// at the names the run uses are not all that user's: case twins, a leftover
// NewParty.qvx of the user's beside a list of root's, other users' files in
// directories that others may write. Each stops with 5 before it changes a
// file of the node, or passes over what it may not take, and zelq-check
// says why, naming the entries and their owners.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/tree_state.hpp"
#include "tools/tool_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

constexpr uid_t kGameUser = 4242, kDropOwner = 4343, kThirdUser = 4444;

// Nodes 0 and 1 of the sample maker, naming Host\3rdparty.dat; all of it the
// game user's, the program root's.
struct Game {
  TempDir dir;
  fs::path game = dir / "game";

  Game() {
    fs::create_directories(game);
    EXPECT_TRUE(MakeSampleTree(game, {"--nodes", "0-1"}));
    GiveTree(game, kGameUser, kGameUser);
    fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
  }
  fs::path canonical(const char* name) const { return fs::canonical(game) / name; }
  Ended Run() const { return RunProgram({(game / "zelq-upgrade").string()}, game, "y"); }
  Ended Check() const { return RunCheck(game); }
};

void Own(const fs::path& path, uid_t uid, mode_t mode) {
  ASSERT_EQ(lchown(path.c_str(), uid, uid), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void ExpectStop(const Ended& run, const StopPlace& at) {
  EXPECT_EQ(run.status, at.code) << run.output;
  EXPECT_EQ(UpgradeStop(run.output), at) << run.output;
}

// Two files whose names differ only in case, at a name that a converter
// would create, cut or erase: which one is meant cannot be told. The
// converter stops before its first change, every file of its node as it
// stood; what earlier passes did is complete. Reads of the name take the
// first in byte order, as pass 1 does of the configuration.
TEST(OwnersTest, CaseTwinsAtANameTheRunChangesStopItWithFive) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to give the tree to the game's user";
  const struct {
    const char *name, *twin;
    StopPlace stop;
    std::vector<const char*> unmade;  // names of the converter's that stay missing
  } cases[] = {
      {"Host/3rdparty.dat", "Host/3RDPARTY.DAT", {1, 0, 5}, {"NewParty.qvx"}},
      {"Quor0/Players.Qvx", "Quor0/PLAYERS.QVX", {2, 0, 5}, {"Quor0/NewPlay.Qvx", "Quor0/Player.Qvx"}},
      {"Quor0/Quorvex.Cfg", "Quor0/QUORVEX.CFG", {3, 0, 5}, {"Quor0/NewCfg.Qvx"}},
      {"Quor0/NewCfg.Qvx", "Quor0/NEWCFG.QVX", {3, 0, 5}, {}},  // at the temporary name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.twin);
    Game game;
    const fs::path name = game.game / c.name, twin = game.game / c.twin;
    if (!fs::exists(name)) WriteBytes(name, "a temporary file of nobody's");
    WriteBytes(twin, ReadBytes(name) + "the twin's own data");
    Own(name, kGameUser, 0644);
    Own(twin, kGameUser, 0644);
    const std::string config = ReadBytes(game.game / "Quor0" / "Quorvex.Cfg");
    const auto before = Snapshot(c.stop.pass == 1 ? game.game : name.parent_path());

    const Ended run = game.Run();
    ExpectStop(run, c.stop);
    const auto after = Snapshot(c.stop.pass == 1 ? game.game : name.parent_path());
    if (c.stop.pass == 1) EXPECT_TRUE(after == before);
    for (const fs::path& file : {name, twin, game.game / "Quor0" / "Quorvex.Cfg"}) {
      const std::string entry = fs::relative(file, c.stop.pass == 1 ? game.game : name.parent_path());
      EXPECT_TRUE(after.at(entry) == before.at(entry)) << file;
    }
    for (const char* unmade : c.unmade) EXPECT_FALSE(fs::exists(game.game / unmade)) << unmade;
    EXPECT_EQ(ReadBytes(game.game / "Quor0" / "Quorvex.Cfg"), config);

    const Ended check = game.Check();
    EXPECT_EQ(CheckedStop(check.output), c.stop) << check.output;
    EXPECT_TRUE(Says(check.output, "case twins, of which it cannot tell which is meant"))
        << check.output;
    EXPECT_TRUE(Says(check.output, game.canonical(c.twin).string())) << check.output;
    // A script reads the same from the report's object.
    const Ended json = RunCheck(game.game, {"--json"});
    EXPECT_TRUE(Says(json.output, "\"refused_entries\":[{\"why\":\"case twins\",\"paths\":["))
        << json.output;
    EXPECT_TRUE(Says(json.output, "\"" + game.canonical(c.twin).string() + "\"")) << json.output;
  }
}

// The game's user points node 0 at a directory of root's and leaves a
// NewParty.qvx of its own that completes the list there, or stands for one
// gone from it: its bytes go into no list that its owner could not have
// written. Where the owner could have, it is written back as before.
TEST(OwnersTest, ALeftoverGoesOnlyWhereItsOwnerCouldHaveWrittenIt) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to give the tree to the game's user";
  const struct {
    const char* what;
    uid_t listOwner;  // of the list's directory and the list
    bool listGone;
    bool writtenBack;
  } cases[] = {
      {"root's list", 0, false, false},
      {"a list gone from root's directory", 0, true, false},
      {"the user's own list", kGameUser, false, true},
      {"a list gone from the user's own directory", kGameUser, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    const fs::path host = game.game / "Host", list = host / "3rdparty.dat";
    const std::string injected = ReadBytes(list) + "rm -rf /srv\r\n";
    if (c.listGone) fs::remove(list);
    GiveTree(host, c.listOwner, c.listOwner);
    WriteBytes(game.game / "NewParty.qvx", injected);
    Own(game.game / "NewParty.qvx", kGameUser, 0644);
    const auto before = Snapshot(game.game);

    const Ended run = game.Run();
    if (c.writtenBack) {
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_NE(ReadBytes(list).find("rm -rf /srv\r\n"), std::string::npos);
      continue;
    }
    ExpectStop(run, {1, 0, 5});
    EXPECT_EQ(Snapshot(game.game), before);

    const Ended check = game.Check();
    EXPECT_EQ(CheckedStop(check.output), (StopPlace{1, 0, 5})) << check.output;
    const std::string whose =
        c.listGone ? "it is uid 4242's, and the list Host\\3rdparty.dat is gone from a directory "
                     "of uid 0's, in which uid 4242 may not create it"
                   : "it is uid 4242's, and the list Host\\3rdparty.dat it completes is uid 0's";
    EXPECT_TRUE(Says(check.output, "NewParty.qvx: another owner's (" + whose)) << check.output;
  }
}

// A directory that others may write, as a host's shared drop directory: run
// as root over the game user's tree, the upgrade takes there no file of a
// third user's. At a name it changes, it stops before it changes anything;
// at a name it only reads, the file is as if absent: a node directory that
// all may write, holding a third user's configuration in place of the
// node's own, which would name any list, is passed over.
TEST(OwnersTest, AnotherUsersFileInADirectoryOthersMayWriteSteersNoRootRun) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to give the tree to the game's user";
  {
    SCOPED_TRACE("the list a third user's, in another user's sticky drop directory");
    Game game;
    const fs::path host = game.game / "Host", list = host / "3rdparty.dat";
    GiveTree(host, kDropOwner, kDropOwner);
    Own(host, kDropOwner, 01777);
    Own(list, kThirdUser, 0666);
    const auto before = Snapshot(game.game);
    ExpectStop(game.Run(), {1, 0, 5});
    EXPECT_EQ(Snapshot(game.game), before);
    const Ended check = game.Check();
    EXPECT_EQ(CheckedStop(check.output), (StopPlace{1, 0, 5})) << check.output;
    EXPECT_TRUE(Says(check.output, game.canonical("Host/3rdparty.dat").string() +
                                       ": uid 4444's, in a directory that others may write "
                                       "(uid 4343's); run with more rights than the tree's "
                                       "owner (uid 4242)"))
        << check.output;
    // The game's user's own list there is the game's, and is rewritten.
    Own(list, kGameUser, 0644);
    EXPECT_EQ(game.Run().status, 0);
  }
  {
    SCOPED_TRACE("a third user's configuration in a node directory that all may write");
    Game game;
    const fs::path node = game.game / "Quor1", config = node / "Quorvex.Cfg";
    Own(node, kGameUser, 0777);
    Own(config, kThirdUser, 0644);
    const std::string configBytes = ReadBytes(config);
    const Ended check = game.Check();
    EXPECT_TRUE(Says(check.output, game.canonical("Quor1/Quorvex.Cfg").string() +
                                       ": uid 4444's, in a directory that others may write "
                                       "(uid 4242's)"))
        << check.output;
    const Ended run = game.Run();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.ends_with("All done!\r\n\r\n")) << run.output;
    EXPECT_TRUE(fs::exists(node / "Player.Qvx"));  // the players are the node's own
    EXPECT_EQ(ReadBytes(config), configBytes);
    const std::string list = ReadBytes(game.game / "Host" / "3rdparty.dat");
    EXPECT_NE(list.find("Quorvex /N* /E 1\r\n"), std::string::npos);
    EXPECT_EQ(list.find("Quorvex /N* /E 0\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace zelq
