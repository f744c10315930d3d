// The command list rewrite in a drive tree, the POSIX host's way of putting
// the program on a drive: the lines hold that drive's directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/convert_node.hpp"
#include "testing/expected_records.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

TEST(CommandListTest, TheWorkedExampleInADriveTree) {
  TempDir dir;
  // The program lies in C:\doors\game\; the lines hold the directory upper-cased.
  const fs::path game = dir / "drive_c" / "doors" / "game";
  fs::create_directories(game / "Quor7");
  fs::create_directories(game / "Host");
  WriteBytes(game / "Quor7" / "Quorvex.cfg", OldConfigsNaming("Host"));
  WriteBytes(game / "Host" / "3rdparty.dat",
             "C:\\DOORS\\GAME\\Quorvex /N* /E 7\r\n"
             "C:\\DOORS\\GAME\\Quorvex /N* /E 17\r\n"
             "c:\\doors\\game\\Quorvex /N* /E 7\r\n");
  Ended run = ConvertNode(game, "list", 7);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadBytes(game / "Host" / "3rdparty.dat"),
            "Call C:\\DOORS\\GAME\\Go-ZELQ.BAT * 7\r\n"
            "C:\\DOORS\\GAME\\Quorvex /N* /E 17\r\n"
            "c:\\doors\\game\\Quorvex /N* /E 7\r\n");
}

}  // namespace
}  // namespace zelq
