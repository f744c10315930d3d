// An existence test that the system refuses to answer is no "absent": run as
// the game's user over a node directory it may not search, the run stops
// with 5 at that node instead of passing it by.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/tree_state.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

TEST(ExistenceTest, ANodeDirectoryThatCannotBeSearchedStopsTheRunWithFive) {
  TempDir dir;
  const fs::path game = dir / "game";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "0-2"}));
  fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
  std::vector<std::string> argv = {(game / "zelq-upgrade").string()};
  // Root searches every directory: the run is made as nobody, who owns the tree
  // and may list the way to it, as the program directory is looked up by name.
  if (geteuid() == 0) {
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read |
                                    fs::perms::others_exec);
    GiveTree(game, 65534, 65534);
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  fs::permissions(game / "Quor1", fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_read | fs::perms::others_read);
  const Files before = FilesBelow(game);

  Ended run = RunProgram(argv, game, "y");
  EXPECT_EQ(run.status, 5) << run.output;
  EXPECT_TRUE(IsFailureMessage(run.output.substr(run.output.rfind("Runtime")), 5)) << run.output;
  fs::permissions(game / "Quor1", fs::perms::owner_all);
  // Pass 1 rewrote node 0's line and stopped at node 1's test.
  Files expected = before;
  const std::string launch = "\r\n" + ExpectedLaunchLine(game, 0) + "\r\n";
  std::string& list = expected["Host/3rdparty.dat"];
  list.replace(list.find(launch), launch.size(), "\r\n" + ExpectedCallLine(game, 0) + "\r\n");
  ExpectFiles(FilesBelow(game), expected);
}

}  // namespace
}  // namespace zelq
