// Record files go to the system one whole record at a time: a file of 1,000
// records costs 1,000 reads of it and 1,000 writes of each file made from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "testing/convert_node.hpp"
#include "testing/expected_records.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

// Per file name and call: "read 325" is a read of 325 bytes that moved them all.
using Calls = std::map<std::string, std::map<std::string, int>>;

Calls CountCalls(const fs::path& trace, const fs::path& node) {
  const std::regex call(R"((read|write)\(\d+<([^>]*)>, .*, (\d+)\) = (\d+))");
  Calls calls;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, call)) continue;
    fs::path file = m[2].str();
    if (file.parent_path() != node) continue;
    std::string what = m[1].str() + " " + m[3].str();
    if (m[3] != m[4]) what += " moved " + m[4].str();
    ++calls[file.filename().string()][what];
  }
  return calls;
}

TEST(SystemCallsTest, OneReadAndOneWritePerRecord) {
  struct Case {
    const char* converter;
    const char* oldName;
    std::string old;
    Calls expected;
  } cases[] = {
      {"player", "Players.Qvx", OldPlayers(1000),
       {{"Players.Qvx", {{"read 325", 1000}}},
        {"NewPlay.Qvx", {{"write 327", 1000}, {"read 327", 1000}}},
        {"Player.Qvx", {{"write 327", 1000}}}}},
      {"config", "Quorvex.Cfg", OldConfigs(1000),
       {{"Quorvex.Cfg", {{"read 777", 1000}, {"write 1033", 1000}}},
        {"NewCfg.Qvx", {{"write 1033", 1000}, {"read 1033", 1000}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.converter);
    TempDir dir;
    const fs::path node = fs::canonical(dir.path()) / "Quor7";
    fs::create_directory(node);
    WriteBytes(node / c.oldName, c.old);
    Ended run = ConvertNodeTraced(dir.path(), c.converter, 7,
                                  {"-y", "-s", "0", "-e", "trace=read,write", "-o",
                                   (dir / "trace").string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CountCalls(dir / "trace", node), c.expected);
  }
}

}  // namespace
}  // namespace zelq
