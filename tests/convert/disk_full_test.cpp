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

using Files = std::map<std::string, std::optional<std::string>>;  // nullopt: gone

TEST(DiskFullTest, EachConverterStopsInTheStageItReached) {
  const std::string players = OldPlayers(2), earlier(20, 'p');
  const std::string configs = OldConfigsNaming("Host", 2);
  // In a drive tree the program directory is C:\GAME\ whatever the temp directory.
  const std::string list = "a\r\nC:\\GAME\\Quorvex /N* /E 7\r\n";
  const std::string rewritten = "a\r\nCall C:\\GAME\\Go-ZELQ.BAT * 7\r\n";
  const std::string newPlayers = ExpectedPlayers(players), newConfigs = ExpectedConfigs(configs);
  struct Case {
    const char* converter;
    int failingWrite;  // writes of one record, or of one text buffer, count from 1
    Files after;
  } cases[] = {
      {"player", 1, {{"Quor7/Players.Qvx", players}, {"Quor7/NewPlay.Qvx", ""}, {"Quor7/Player.Qvx", earlier}}},
      {"player", 2, {{"Quor7/Players.Qvx", players}, {"Quor7/NewPlay.Qvx", newPlayers.substr(0, 327)},
                     {"Quor7/Player.Qvx", earlier}}},
      {"player", 3, {{"Quor7/Players.Qvx", {}}, {"Quor7/NewPlay.Qvx", newPlayers}, {"Quor7/Player.Qvx", ""}}},
      {"player", 4, {{"Quor7/Players.Qvx", {}}, {"Quor7/NewPlay.Qvx", newPlayers},
                     {"Quor7/Player.Qvx", newPlayers.substr(0, 327)}}},
      {"config", 1, {{"Quor7/Quorvex.Cfg", configs}, {"Quor7/NewCfg.Qvx", ""}}},
      {"config", 4, {{"Quor7/Quorvex.Cfg", newConfigs.substr(0, 1033)}, {"Quor7/NewCfg.Qvx", newConfigs}}},
      {"list", 1, {{"Host/3rdparty.dat", list}, {"NewParty.qvx", ""}}},
      {"list", 2, {{"Host/3rdparty.dat", ""}, {"NewParty.qvx", rewritten}}},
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
