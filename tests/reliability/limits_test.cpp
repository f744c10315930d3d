// The limits the program holds, on whole runs of the real program: a long
// command list, a large player file, every node at once, the longest name,
// and names in any case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/expected_records.hpp"
#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

Ended Upgrade(const fs::path& tree) {
  fs::copy_file(ZELQ_UPGRADE_BINARY, tree / "zelq-upgrade", fs::copy_options::overwrite_existing);
  return RunProgram({(tree / "zelq-upgrade").string()}, tree.string(), "y");
}

TEST(LimitsTest, AListOfAHundredThousandLines) {
  TempDir tree;
  ASSERT_TRUE(MakeSampleTree(tree.path(), {"--nodes", "5"}));
  const std::string launch = ExpectedLaunchLine(tree.path(), 5);
  const std::string call = ExpectedCallLine(tree.path(), 5);
  std::string list, expected;
  for (int k = 0; k < 100'000; ++k) {
    // Lines of 0 to 300 characters, the launch line first, amid and last.
    bool launches = k == 0 || k == 50'000 || k == 99'999;
    std::string line = launches ? launch : std::to_string(k) + std::string(k % 301, 'x');
    list += line + "\r\n";
    expected += (launches ? call : line) + "\r\n";
  }
  WriteBytes(tree / "Host" / "3rdparty.dat", list);
  Ended run = Upgrade(tree.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(ReadBytes(tree / "Host" / "3rdparty.dat") == expected);
  EXPECT_FALSE(fs::exists(tree / "NewParty.qvx"));
}

// Block b of a large 1.0 player file: the test helper's records, each made
// unique by its number in long1, so that no record can stand in another's place.
std::string PlayerBlock(std::uint32_t b, std::uint32_t records) {
  std::string block = OldPlayers(records);
  for (std::uint32_t i = 0; i < records; ++i) {
    std::uint32_t number = b * records + i;
    for (int byte = 0; byte < 4; ++byte)
      block[i * kOldPlayerSize + 57 + byte] = static_cast<char>(number >> (8 * byte));
  }
  return block;
}

struct PlayerRun {
  Ended run;
  std::string converted;  // Player.Qvx after the run
};

PlayerRun ConvertPlayers(std::uint32_t blocks, std::uint32_t perBlock) {
  TempDir tree;
  if (!MakeSampleTree(tree.path(), {"--nodes", "3", "--players", "0"})) return {};
  {
    std::ofstream players(tree / "Quor3" / "Players.Qvx", std::ios::binary);
    for (std::uint32_t b = 0; b < blocks; ++b) players << PlayerBlock(b, perBlock);
  }
  PlayerRun done{Upgrade(tree.path()), {}};
  EXPECT_FALSE(fs::exists(tree / "Quor3" / "Players.Qvx"));
  EXPECT_FALSE(fs::exists(tree / "Quor3" / "NewPlay.Qvx"));
  done.converted = ReadBytes(tree / "Quor3" / "Player.Qvx");
  return done;
}

// More records than a 16-bit count holds, each in its place; and the memory
// the program takes does not grow with the file: bench/README.md's claim, within
// 10 % from 100 records to 100,000 (32 MB, which a program holding the file
// would show ten times over).
TEST(LimitsTest, AHundredThousandPlayersInFlatMemory) {
  constexpr std::uint32_t kBlocks = 100, kPerBlock = 1000;
  const PlayerRun few = ConvertPlayers(1, 100);
  const PlayerRun many = ConvertPlayers(kBlocks, kPerBlock);
  ASSERT_EQ(few.run.status, 0) << few.run.output;
  ASSERT_EQ(many.run.status, 0) << many.run.output;
  EXPECT_TRUE(few.converted == ExpectedPlayers(PlayerBlock(0, 100)));
  ASSERT_EQ(many.converted.size(), std::size_t{kBlocks} * kPerBlock * kNewPlayerSize);
  std::uint32_t wrong = 0;
  for (std::uint32_t b = 0; b < kBlocks; ++b) {
    const std::size_t size = std::size_t{kPerBlock} * kNewPlayerSize;
    if (many.converted.compare(b * size, size, ExpectedPlayers(PlayerBlock(b, kPerBlock))) != 0)
      ++wrong;
  }
  EXPECT_EQ(wrong, 0u) << "blocks of 1,000 records not as converted";
  EXPECT_GT(few.run.peakKib, 0);
  EXPECT_LE(many.run.peakKib, few.run.peakKib * 11 / 10)
      << many.run.peakKib << " KiB for 100,000 records, " << few.run.peakKib << " KiB for 100";
}

// Directories crowded with other entries (a BBS directory often is) cost the
// run little memory for each: the game directory and a node's with 20,000
// each take less than 48 bytes an entry above a plain tree's peak (some 24
// on Linux's way, 32 on the POSIX way, whose reading has buffers of its own),
// where a listing of one allocation a name would take some 130. The tree is
// taken in after the run: a child counts what it shares of this process until
// its exec.
TEST(LimitsTest, CrowdedDirectoriesInLittleMemory) {
  constexpr int kCrowd = 20'000;
  long peaks[2] = {};
  for (int crowd : {0, kCrowd}) {
    TempDir tree;
    ASSERT_TRUE(MakeSampleTree(tree.path(), {"--nodes", "7"}));
    const Files before = FilesBelow(tree.path());
    auto other = [](const char* dir, int k) {
      return dir + ("Other" + std::to_string(k) + ".dat");
    };
    for (int k = 0; k < crowd; ++k) {
      for (const char* dir : {"", "Quor7/"}) std::ofstream(tree / other(dir, k));
    }
    Ended run = Upgrade(tree.path());
    ASSERT_EQ(run.status, 0) << run.output;
    peaks[crowd != 0] = run.peakKib;
    Files expected = Upgraded(tree.path(), before, {7});
    for (int k = 0; k < crowd; ++k) {
      for (const char* dir : {"", "Quor7/"}) expected[other(dir, k)] = "";
    }
    ExpectFiles(FilesBelow(tree.path()), expected);
  }
  EXPECT_LE((peaks[1] - peaks[0]) * 1024, 48 * 2 * kCrowd)
      << peaks[1] << " KiB crowded, " << peaks[0] << " KiB plain";
}

TEST(LimitsTest, AllTwoHundredFiftySixNodesNamingOneList) {
  TempDir tree;
  ASSERT_TRUE(MakeSampleTree(tree.path(), {"--nodes", "0-255", "--players", "2"}));
  const Files before = FilesBelow(tree.path());
  std::vector<int> nodes(256);
  for (int n = 0; n < 256; ++n) nodes[n] = n;
  Ended run = Upgrade(tree.path());
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectFiles(FilesBelow(tree.path()), Upgraded(tree.path(), before, nodes));
}

// A name is at most 255 characters: hostDir + "\3rdparty.dat" adds 13.
TEST(LimitsTest, AListNameOverTwoHundredFiftyFiveCharactersDesignatesNoFile) {
  struct Case {
    std::size_t hostDir;
    int status;
  } cases[] = {{242, 0}, {243, 3}, {255, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("hostDir of " + std::to_string(c.hostDir));
    TempDir tree;
    ASSERT_TRUE(
        MakeSampleTree(tree.path(), {"--nodes", "4", "--host-dir", std::string(c.hostDir, 'H')}));
    const Files before = FilesBelow(tree.path());
    Ended run = Upgrade(tree.path());
    EXPECT_EQ(run.status, c.status);
    if (c.status == 0) {
      const std::string list = ReadBytes(tree / std::string(c.hostDir, 'H') / "3rdparty.dat");
      EXPECT_NE(list.find("\r\n" + ExpectedCallLine(tree.path(), 4) + "\r\n"), std::string::npos);
      continue;
    }
    EXPECT_EQ(FailureCode(run.output), 3) << run.output;
    ExpectFiles(FilesBelow(tree.path()), before);
  }
}

std::string Folded(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

Files FoldedNames(const Files& files) {
  Files folded;
  for (const auto& [name, bytes] : files) folded[Folded(name)] = bytes;
  return folded;
}

TEST(LimitsTest, NamesInAnyMixOfLetterCase) {
  struct Spelling {
    const char *from, *to;
  } spellings[] = {
      {"Quor0/Quorvex.Cfg", "quor0/quorvex.cfg"}, {"Quor0/Players.Qvx", "quor0/players.qvx"},
      {"Quor1/Quorvex.Cfg", "QUOR1/QUORVEX.CFG"}, {"Quor1/Players.Qvx", "QUOR1/PLAYERS.QVX"},
      {"Quor2/Quorvex.Cfg", "qUoR2/qUoRvEx.CfG"}, {"Quor2/Players.Qvx", "qUoR2/pLaYeRs.QvX"},
      {"Host/3rdparty.dat", "hOsT/3RDPARTY.DAT"},
  };
  TempDir tree;
  ASSERT_TRUE(MakeSampleTree(tree.path(), {"--nodes", "0-2"}));
  const Files before = FilesBelow(tree.path());
  for (const Spelling& s : spellings) {
    fs::create_directories((tree / s.to).parent_path());
    fs::rename(tree / s.from, tree / s.to);
  }
  for (const char* dir : {"Quor0", "Quor1", "Quor2", "Host"}) fs::remove(tree / dir);
  Ended run = Upgrade(tree.path());
  EXPECT_EQ(run.status, 0) << run.output;
  const Files after = FilesBelow(tree.path());
  // A name that reached an entry of another spelling made no second one.
  EXPECT_EQ(FoldedNames(after).size(), after.size());
  ExpectFiles(FoldedNames(after), FoldedNames(Upgraded(tree.path(), before, {0, 1, 2})));
  EXPECT_TRUE(after.count("hOsT/3RDPARTY.DAT")) << "the list keeps its spelling";
}

}  // namespace
}  // namespace zelq
