// "." and ".." in the names a run composes, through the whole program on a
// drive tree: ".." at a drive's root stays there, so no name reaches outside
// its drive; links that the operator put inside the tree are followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/expected_records.hpp"
#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

std::string Launch(int n) { return "C:\\DOORS\\GAME\\Quorvex /N* /E " + std::to_string(n); }
std::string Call(int n) { return "Call C:\\DOORS\\GAME\\Go-ZELQ.BAT * " + std::to_string(n); }

std::string ListOf(const std::vector<int>& nodes, bool called) {
  std::string list = "; list\r\n";
  for (int n : nodes) list += (called ? Call(n) : Launch(n)) + "\r\n";
  return list;
}

TEST(DriveNamesTest, ADriveRootIsItsOwnParentAndLinksInsideAreFollowed) {
  struct Case {
    const char* hostDir;
    const char* list;  // where the list must be rewritten, from the tree's root
  } cases[] = {
      {"C:\\..\\..\\Lists", "drive_c/Lists"},
      {"\\..\\Lists", "drive_c/Lists"},
      {"..\\..\\..\\..\\Lists", "drive_c/Lists"},
      {"C:..\\..\\..\\Lists", "drive_c/Lists"},
      {".\\Host\\..\\Own", "drive_c/Doors/Game/Own"},
      {"C:\\Doors\\Game\\Host\\..\\.\\Own", "drive_c/Doors/Game/Own"},
      {"Host\\..\\..\\Game\\Own", "drive_c/Doors/Game/Own"},
      {"C:\\Linked", "Elsewhere"},
      {"C:\\Linked\\..\\Lists", "drive_c/Lists"},
  };
  TempDir root;
  const fs::path game = root / "drive_c" / "Doors" / "Game";
  fs::create_directories(game);
  std::vector<int> nodes;
  for (int n = 0; n < static_cast<int>(std::size(cases)); ++n) nodes.push_back(n);
  std::string numbers;
  for (int n : nodes) numbers += (n ? "," : "") + std::to_string(n);
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", numbers, "--program-dir", "C:\\DOORS\\GAME\\"}));
  fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
  fs::create_directories(root / "Elsewhere");
  fs::create_directory_symlink(root / "Elsewhere", root / "drive_c" / "Linked");
  std::map<std::string, std::vector<int>> lists;
  for (int n : nodes) {
    WriteBytes(game / ("Quor" + std::to_string(n)) / "Quorvex.Cfg",
               OldConfigsNaming(cases[n].hostDir));
    lists[cases[n].list].push_back(n);
  }
  for (const auto& [dir, named] : lists) {
    fs::create_directories(root / dir);
    WriteBytes(root / dir / "3rdparty.dat", ListOf(named, false));
  }
  // Where each climb past a root would lead: nothing there may change.
  for (const char* bait : {"Lists", "drive_c/Doors/Lists", "drive_c/Doors/Own"}) {
    fs::create_directories(root / bait);
    WriteBytes(root / bait / "3rdparty.dat", ListOf(nodes, false));
  }

  Ended run = RunProgram({(game / "zelq-upgrade").string()}, game, "y");
  EXPECT_EQ(run.status, 0) << run.output;
  for (const auto& [dir, named] : lists)
    EXPECT_EQ(ReadBytes(root / dir / "3rdparty.dat"), ListOf(named, true)) << dir;
  for (const char* bait : {"Lists", "drive_c/Doors/Lists", "drive_c/Doors/Own"})
    EXPECT_EQ(ReadBytes(root / bait / "3rdparty.dat"), ListOf(nodes, false)) << bait;
  EXPECT_FALSE(fs::exists(root / "NewParty.qvx"));
  EXPECT_FALSE(fs::exists(game / "NewParty.qvx"));
}

}  // namespace
}  // namespace zelq
