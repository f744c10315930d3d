// The failure stop: its message byte for byte, its status, and a location
// of its own for each check.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "support/fileio.hpp"
#include "testing/convert_node.hpp"
#include "testing/expected_records.hpp"
#include "testing/failure_message.hpp"
#include "testing/process.hpp"
#include "testing/step.hpp"
#include "testing/strace.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

using testing::RunInChild;

void FailOpen() {
  RecordFile file = MakeRecordFile("NO_SUCH.QVX");
  OpenExisting(file, 1);
}

TEST(FailureStopTest, MessageHasThreeDigitsAndALocation) {
  testing::TempDir dir;
  testing::InDirectory in(dir.path());
  auto site = [] {
    FailOpen();
    CheckIo<testing::kTested>();
  };
  auto first = RunInChild(site);
  auto again = RunInChild(site);
  auto elsewhere = RunInChild([] {
    FailOpen();
    CheckIo<testing::kTested>();  // a check site of its own
  });
  EXPECT_EQ(first.status, 2);
  EXPECT_TRUE(testing::IsFailureMessage(first.output, 2)) << first.output;
  EXPECT_EQ(again.output, first.output);
  EXPECT_NE(elsewhere.output, first.output);
  EXPECT_TRUE(testing::IsFailureMessage(elsewhere.output, 2)) << elsewhere.output;
}

TEST(FailureStopTest, CodesOfTwoAndThreeDigitsAndTheNormalEnd) {
  testing::TempDir dir;
  testing::InDirectory in(dir.path());
  testing::WriteBytes(dir / "SHORT.QVX", "ab");
  auto shortRead = RunInChild([] {
    RecordFile file = MakeRecordFile("SHORT.QVX");
    OpenExisting(file, 3);
    CheckIo<testing::kTested>();
    std::byte record[3];
    ReadRecords(file, record);
    CheckIo<testing::kTested>();
  });
  EXPECT_EQ(shortRead.status, 100);
  EXPECT_TRUE(testing::IsFailureMessage(shortRead.output, 100)) << shortRead.output;
  auto normal = RunInChild([] {
    CheckIo<testing::kTested>();
    EndProgram(0);
  });
  EXPECT_EQ(normal.status, 0);
  EXPECT_EQ(normal.output, "");
}

// A node of two records for the converter, the player files relative to the
// program directory and the configuration under it.
void PlaceNode(const std::filesystem::path& dir, const std::string& converter) {
  std::filesystem::create_directory(dir / "Quor3");
  if (converter == "player") {
    testing::WriteBytes(dir / "Quor3" / "Players.Qvx", testing::OldPlayers(2));
  } else {
    testing::WriteBytes(dir / "Quor3" / "Quorvex.Cfg", testing::OldConfigs(2));
  }
}

const char* const kFailedCalls[] = {"openat", "read", "write", "fsync", "close", "unlinkat"};

// Every call that the conversion makes on each of its files, failed in turn:
// the locations of the stops. Calls are told by the file they name, so that
// the reads of directory listings, which come as the directory's changes
// fall, do not shift them.
std::map<std::string, std::string> LocationsOfEveryStep(const std::string& converter,
                                                        const std::vector<std::string>& files) {
  std::map<std::string, std::string> locations;  // location: the failed call
  for (const std::string& file : files) {
    // The file by its entry in the directory held open, and by its full name.
    auto onlyThe = [&file](const std::filesystem::path& dir) {
      return std::vector<std::string>{"-P", std::filesystem::path(file).filename().string(),
                                      "-P", (dir / file).string()};
    };
    std::map<std::string, int> counts;
    {
      testing::TempDir dir;
      PlaceNode(dir.path(), converter);
      std::vector<std::string> traced = onlyThe(dir.path());
      const std::string log = (dir / "log").string();
      traced.insert(traced.end(), {"-o", log, "-e", "trace=%file,%desc"});
      testing::ConvertNodeTraced(dir.path(), converter, 3, traced);
      std::istringstream lines(testing::ReadBytes(log));
      for (std::string line; std::getline(lines, line);) {
        for (const char* call : kFailedCalls) {
          if (line.find(std::string(" ") + call + "(") != std::string::npos) ++counts[call];
        }
      }
    }
    static const std::regex message("Runtime error \\d{3} at ([0-9A-F:]{9})\\.\r\n");
    for (const char* call : kFailedCalls) {
      for (int n = 1; n <= counts[call]; ++n) {
        testing::TempDir dir;
        PlaceNode(dir.path(), converter);
        std::vector<std::string> traced = onlyThe(dir.path());
        const std::string inject = std::string(call) + ":error=EIO:when=" + std::to_string(n);
        traced.insert(traced.end(), {"-o", "/dev/null", "-e", "inject=" + inject});
        testing::Ended run = testing::ConvertNodeTraced(dir.path(), converter, 3, traced);
        std::smatch m;
        if (std::regex_search(run.output, m, message)) locations.emplace(m[1], file + " " + inject);
      }
    }
  }
  return locations;
}

// The two record converters share their code; their steps do not share a
// location, so that a stop tells which file failed.
TEST(FailureStopTest, EveryStepOfBothRecordConvertersStopsAtALocationOfItsOwn) {
  if (testing::StracePath().empty()) GTEST_SKIP() << "strace is not installed";
  const auto player = LocationsOfEveryStep(
      "player", {"Quor3/Players.Qvx", "Quor3/NewPlay.Qvx", "Quor3/Player.Qvx"});
  const auto config = LocationsOfEveryStep("config", {"Quor3/Quorvex.Cfg", "Quor3/NewCfg.Qvx"});
  // Open, create, read, write, close both, erase; open, create, read, write,
  // close both, erase: the fourteen steps of each.
  EXPECT_GE(player.size(), 14u);
  EXPECT_GE(config.size(), 14u);
  for (const auto& [location, call] : player) {
    EXPECT_EQ(config.count(location), 0u) << location << ": " << call << " of the player file, "
                                          << config.at(location) << " of the configuration";
  }
}

}  // namespace
}  // namespace zelq
