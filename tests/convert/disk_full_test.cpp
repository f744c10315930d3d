// A disk that fills while a converter writes: the stop leaves the stage it
// reached, with the data whole in at least one file. strace fails the Nth
// write with ENOSPC.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "testing/convert_node.hpp"
#include "testing/expected_records.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

using FilesOrGone = std::map<std::string, std::optional<std::string>>;  // nullopt: gone

const std::string kPlayers = "Quor7/Players.Qvx", kNewPlay = "Quor7/NewPlay.Qvx",
                  kPlayer = "Quor7/Player.Qvx", kConfig = "Quor7/Quorvex.Cfg",
                  kNewCfg = "Quor7/NewCfg.Qvx", kList = "Host/3rdparty.dat",
                  kNewParty = "NewParty.qvx", kNewList = "Host/NewList.Qvx";

TEST(DiskFullTest, EachConverterStopsInTheStageItReached) {
  // Records go in blocks of 64 KiB at most: 200 player records, 63
  // configuration records a block; a second block shows the first part left.
  const std::string players = OldPlayers(300), earlier(20, 'p');
  const std::string configs = OldConfigsNaming("Host", 64);
  // In a drive tree the program directory is C:\GAME\ whatever the temp directory.
  const std::string list = "a\r\nC:\\GAME\\Quorvex /N* /E 7\r\n";
  const std::string rewritten = "a\r\nCall C:\\GAME\\Go-ZELQ.BAT * 7\r\n";
  const std::string newPlayers = ExpectedPlayers(players), newConfigs = ExpectedConfigs(configs);
  struct Case {
    const char* converter;
    int failingWrite;  // writes of one block of records, or of one text buffer, count from 1
    FilesOrGone after;
  } cases[] = {
      {"player", 1, {{kPlayers, players}, {kNewPlay, ""}, {kPlayer, earlier}}},
      {"player", 2,
       {{kPlayers, players}, {kNewPlay, newPlayers.substr(0, 200 * 327)}, {kPlayer, earlier}}},
      {"player", 3, {{kPlayers, {}}, {kNewPlay, newPlayers}, {kPlayer, ""}}},
      {"player", 4,
       {{kPlayers, {}}, {kNewPlay, newPlayers}, {kPlayer, newPlayers.substr(0, 200 * 327)}}},
      {"config", 1, {{kConfig, configs}, {kNewCfg, ""}}},
      {"config", 2, {{kConfig, configs}, {kNewCfg, newConfigs.substr(0, 63 * 1033)}}},
      {"config", 4, {{kConfig, newConfigs.substr(0, 63 * 1033)}, {kNewCfg, newConfigs}}},
      {"list", 1, {{kList, list}, {kNewParty, ""}}},
      // The list's replacement goes, the list standing as it was.
      {"list", 2, {{kList, list}, {kNewParty, rewritten}, {kNewList, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.converter) + ", write " + std::to_string(c.failingWrite));
    TempDir root;
    const fs::path game = root / "drive_c" / "GAME";
    fs::create_directories(game / "Quor7");
    fs::create_directories(game / "Host");
    WriteBytes(game / "Quor7" / "Players.Qvx", players);
    WriteBytes(game / "Quor7" / "Player.Qvx", earlier);
    WriteBytes(game / "Quor7" / "Quorvex.Cfg", configs);
    WriteBytes(game / "Host" / "3rdparty.dat", list);

    Ended run = ConvertNodeTraced(
        game, c.converter, 7,
        {"-e", "trace=write", "-e",
         "inject=write:error=ENOSPC:when=" + std::to_string(c.failingWrite), "-o", "/dev/null"});

    EXPECT_EQ(run.status, 101);
    EXPECT_TRUE(IsFailureMessage(run.output, 101)) << run.output;
    for (const auto& [name, content] : c.after) {
      const fs::path file = game / name;
      EXPECT_EQ(fs::exists(file) ? std::optional(ReadBytes(file)) : std::nullopt, content) << name;
    }
  }
}

}  // namespace
}  // namespace zelq
