// Another party changes the tree while the upgrade runs, at chosen moments:
// each look-up must see the tree as it stands, on a file system whose clock
// ticks in whole seconds as on one that counts nanoseconds, and where the
// kernel's change reports cannot be had.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/expected_records.hpp"
#include "testing/game_tree.hpp"
#include "testing/mounted.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

struct Change {
  int pass, node;  // made as the pass's spinner reaches the node
  std::function<void(const fs::path& game)> make;
};

// Runs the upgrade in `game` with the changes made at their moments.
Status RunChanging(const fs::path& game, const std::vector<Change>& changes, bool reports) {
  std::string frames;
  for (const Change& change : changes)
    frames += (frames.empty() ? "" : ",") + std::to_string(change.pass * 256 + change.node);
  std::vector<std::string> argv = {"/usr/bin/env", "LD_PRELOAD=" ZELQ_PAUSE_LIBRARY,
                                   "ZELQ_PAUSE_AT=" + frames};
  if (!reports) argv.push_back("ZELQ_NO_REPORTS=1");
  argv.push_back((game / "zelq-upgrade").string());
  Launch launch;
  launch.argv = argv;
  launch.directory = game;
  Child run(launch);
  run.Write("y");
  run.CloseInput();
  std::string output;
  for (const Change& change : changes) {
    if (!run.WaitForStop([&] { run.Read(output, 1); })) {
      ADD_FAILURE() << "the run never reached pass " << change.pass + 1 << ", node " << change.node
                    << ":\n"
                    << output;
      break;
    }
    change.make(game);
    run.Signal(SIGCONT);
  }
  Status status = run.Wait([&] { run.Read(output, 10); }, std::chrono::seconds(60));
  EXPECT_TRUE(output.ends_with("All done!\r\n\r\n")) << output;
  return status;
}

std::string ListWithCalls(const fs::path& game, std::string list, const std::vector<int>& nodes) {
  for (int n : nodes) {
    const std::string launch = "\r\n" + ExpectedLaunchLine(game, n) + "\r\n";
    list.replace(list.find(launch), launch.size(), "\r\n" + ExpectedCallLine(game, n) + "\r\n");
  }
  return list;
}

class ChangingTreeTest : public ::testing::TestWithParam<std::pair<const char*, bool>> {};

TEST_P(ChangingTreeTest, EveryLookUpSeesTheTreeAsItStands) {
  const auto [kind, reports] = GetParam();
  Mounted mounted(kind);
  if (!mounted.unavailable.empty()) GTEST_SKIP() << mounted.unavailable;
  const fs::path game = mounted.root / "game", away = mounted.root / "away";
  fs::create_directories(away);
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "1-7"}));
  fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
  if (std::string(kind) == "ext4") {
    struct stat state {};
    ASSERT_EQ(stat(game.c_str(), &state), 0);
    ASSERT_EQ(state.st_mtim.tv_nsec, 0) << "the image's time stamps are not whole seconds";
  }
  const Files before = FilesBelow(game);
  auto old = [&](int n, const char* file) {
    return before.at("Quor" + std::to_string(n) + "/" + file);
  };
  auto move = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
  move(game / "Quor1" / "Players.Qvx", away / "Players1");
  move(game / "Quor3" / "Quorvex.Cfg", away / "Config3");
  move(game / "Quor6", away / "Quor6");
  const std::string other = OldPlayers(2);

  const Status status = RunChanging(
      game,
      {
          // Into the game directory, right after the run's own changes there.
          {0, 6, [&](const fs::path& g) { move(away / "Quor6", g / "Quor6"); }},
          {1, 1, [&](const fs::path& g) { move(away / "Players1", g / "Quor1" / "Players.Qvx"); }},
          {1, 2, [&](const fs::path& g) { move(g / "Quor2" / "Players.Qvx", away / "Players2"); }},
          {1, 4, [&](const fs::path& g) { WriteBytes(g / "Quor4" / "NEWPLAY.QVX", "left over"); }},
          // Another spelling in place of the name the run found before.
          {1, 5, [&](const fs::path& g) {
             move(g / "Quor5" / "Players.Qvx", away / "Players5");
             WriteBytes(g / "Quor5" / "PLAYERS.QVX", other);
           }},
          {1, 7, [&](const fs::path& g) { move(g / "Quor7", away / "Quor7"); }},
          // Into a directory the run changed a moment before.
          {2, 3, [&](const fs::path& g) { move(away / "Config3", g / "Quor3" / "Quorvex.Cfg"); }},
      },
      reports);
  EXPECT_EQ(status, 0);

  Files expected = before;
  for (int n : {1, 2, 3, 4, 5, 6, 7}) {
    const std::string dir = "Quor" + std::to_string(n) + "/";
    expected.erase(dir + "Players.Qvx");
    expected[dir + "Player.Qvx"] = ExpectedPlayers(old(n, "Players.Qvx"));
    expected[dir + "Quorvex.Cfg"] = ExpectedConfigs(old(n, "Quorvex.Cfg"));
  }
  expected.erase("Quor2/Player.Qvx");  // gone before its pass
  expected["Quor5/Player.Qvx"] = ExpectedPlayers(other);
  for (const char* file : {"Players.Qvx", "Quorvex.Cfg", "Player.Qvx"})
    expected.erase("Quor7/" + std::string(file));
  // Node 3 had no configuration when pass 1 looked.
  expected["Host/3rdparty.dat"] =
      ListWithCalls(game, before.at("Host/3rdparty.dat"), {1, 2, 4, 5, 6, 7});
  ExpectFiles(FilesBelow(game), expected);
  EXPECT_EQ(ReadBytes(away / "Players2"), old(2, "Players.Qvx"));
  EXPECT_EQ(ReadBytes(away / "Players5"), old(5, "Players.Qvx"));
  EXPECT_EQ(ReadBytes(away / "Quor7" / "Players.Qvx"), old(7, "Players.Qvx"));
  EXPECT_EQ(ReadBytes(away / "Quor7" / "Quorvex.Cfg"), old(7, "Quorvex.Cfg"));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, ChangingTreeTest,
                         ::testing::Values(std::pair("tmpfs", true), std::pair("ext4", true),
                                           std::pair("ext4", false)),
                         [](const auto& info) {
                           return std::string(info.param.first) +
                                  (info.param.second ? "" : "WithoutReports");
                         });

}  // namespace
}  // namespace zelq
