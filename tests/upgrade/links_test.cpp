// Whole runs over a tree that others can write, with links in it: a link
// planted at a name the run writes stops it with 5 and nothing is written
// through it; a backup made of hard links keeps its data; a linked node
// directory is the operator's and is upgraded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

struct Tree {
  TempDir dir;
  fs::path game = dir / "game", outside = dir / "outside";

  Tree() {
    fs::create_directories(game);
    fs::create_directories(outside);
    EXPECT_TRUE(MakeSampleTree(game, {"--nodes", "0-1"}));
    fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
    WriteBytes(outside / "victim", "not the game's");
  }
  Ended Run() { return RunProgram({(game / "zelq-upgrade").string()}, game, "y"); }
};

TEST(LinksTest, ALinkPlantedAtANameTheRunWritesStopsItWithFive) {
  for (const char* planted : {"NewParty.qvx", "Quor0/Player.Qvx"}) {
    for (const char* target : {"victim", "missing"}) {
      SCOPED_TRACE(std::string(planted) + " -> " + target);
      Tree tree;
      fs::create_symlink(tree.outside / target, tree.game / planted);
      Ended run = tree.Run();
      EXPECT_EQ(run.status, 5);
      EXPECT_TRUE(IsFailureMessage(run.output.substr(run.output.rfind("Runtime")), 5));
      EXPECT_EQ(ReadBytes(tree.outside / "victim"), "not the game's");
      EXPECT_FALSE(fs::exists(tree.outside / "missing"));
      EXPECT_TRUE(fs::is_symlink(tree.game / planted));
    }
  }
}

TEST(LinksTest, HardLinkedBackupsKeepTheirDataAndALinkedNodeIsUpgraded) {
  Tree tree;
  const Files before = FilesBelow(tree.game);
  fs::create_directories(tree.dir / "backup");
  for (const char* file : {"Host/3rdparty.dat", "Quor0/Players.Qvx", "Quor0/Quorvex.Cfg"})
    fs::create_hard_link(tree.game / file, tree.dir / "backup" / fs::path(file).filename());
  fs::rename(tree.game / "Quor1", tree.outside / "Node1");
  fs::create_directory_symlink(tree.outside / "Node1", tree.game / "Quor1");

  Ended run = tree.Run();
  EXPECT_EQ(run.status, 0) << run.output;
  fs::remove(tree.game / "Quor1");
  fs::rename(tree.outside / "Node1", tree.game / "Quor1");
  ExpectFiles(FilesBelow(tree.game), Upgraded(tree.game, before, {0, 1}));
  EXPECT_EQ(ReadBytes(tree.dir / "backup" / "3rdparty.dat"), before.at("Host/3rdparty.dat"));
  EXPECT_EQ(ReadBytes(tree.dir / "backup" / "Players.Qvx"), before.at("Quor0/Players.Qvx"));
  EXPECT_EQ(ReadBytes(tree.dir / "backup" / "Quorvex.Cfg"), before.at("Quor0/Quorvex.Cfg"));
}

}  // namespace
}  // namespace zelq
