// The fault host around the memory host: the calls it counts, and what it
// does at the chosen one.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "memory/in_memory.hpp"
#include "support/host/files.hpp"
#include "support/host/process.hpp"

namespace zelq {
namespace {

using namespace zelq::testing;
using Kind = Fault::Kind;

class FaultHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory.PutFile("/drive_c/GAME/Quor7/Quorvex.Cfg", "config");
    memory.SetCurrentDirectory("/drive_c/GAME");
    memory.SetProgram("/drive_c/GAME/zelq-upgrade");
    start = memory.Save();
  }

  // Looks at the configuration, asks a host path (which is not counted),
  // writes eight bytes to a new file and closes it, and asks the program's
  // path: the codes each answered, the path last.
  MemoryRun Program(const Fault& fault, std::vector<std::string>& answers) {
    memory.Restore(start);
    answers.clear();
    return RunProgramInMemory(
        memory,
        [&] {
          std::uint8_t attributes = 0;
          std::string path;
          host::FileHandle made = host::kNoFile;
          std::size_t count = 0;
          const std::string_view bytes = "12345678";
          answers.push_back(std::to_string(host::FileAttributes("Quor7\\Quorvex.Cfg", attributes)));
          answers.push_back(std::to_string(host::HostPath("Quor7\\Quorvex.Cfg", path)));
          answers.push_back(std::to_string(host::FileCreate("Quor7\\New.Qvx", made)));
          const int wrote = host::FileWrite(made, std::as_bytes(std::span(bytes)), count);
          answers.push_back(std::to_string(wrote) + " after " + std::to_string(count));
          answers.push_back(std::to_string(host::FileClose(made)));
          answers.push_back(host::ProgramPath());
        },
        fault);
  }

  std::string Made() const {
    const Files files = memory.FilesBelow("/drive_c/GAME/Quor7");
    return files.contains("New.Qvx") ? files.at("New.Qvx") : "none";
  }

  MemoryHost memory;
  std::shared_ptr<const MemoryHost::Snapshot> start;
};

TEST_F(FaultHostTest, CountsTheFileCallsAndTellsWhichChangedTheTree) {
  std::vector<std::string> answers;
  const MemoryRun run = Program({}, answers);
  EXPECT_EQ(answers,
            (std::vector<std::string>{"0", "0", "0", "0 after 8", "0", "C:\\GAME\\zelq-upgrade"}));
  EXPECT_EQ(run.calls, (std::vector<Call>{Call::Attributes, Call::Create, Call::Write, Call::Close,
                                          Call::ProgramPath}));
  EXPECT_EQ(run.changes, (std::vector<bool>{false, true, true, true, false}));
  EXPECT_FALSE(run.ended);
  EXPECT_EQ(Made(), "12345678");
}

// The Nth call answers the code and does nothing, where a disk that fills
// takes the first half of a write; the calls after it go on.
TEST_F(FaultHostTest, FailsTheNthCallWithItsCode) {
  const struct {
    long call;
    int code;
    std::vector<std::string> answers;
    std::string made;
  } cases[] = {
      {1, 152, {"152", "0", "0", "0 after 8", "0", "C:\\GAME\\zelq-upgrade"}, "12345678"},
      {2, 5, {"0", "0", "5", "6 after 0", "6", "C:\\GAME\\zelq-upgrade"}, "none"},
      {3, 101, {"0", "0", "0", "101 after 4", "0", "C:\\GAME\\zelq-upgrade"}, "1234"},
      {3, 160, {"0", "0", "0", "160 after 0", "0", "C:\\GAME\\zelq-upgrade"}, ""},
      {5, 162, {"0", "0", "0", "0 after 8", "0", ""}, "12345678"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("call " + std::to_string(c.call) + " failed with " + std::to_string(c.code));
    std::vector<std::string> answers;
    const MemoryRun run = Program({Kind::Fail, c.call, c.code}, answers);
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(run.calls.size(), 5u);
    EXPECT_FALSE(run.ended);
    EXPECT_EQ(Made(), c.made);
  }
}

// The host held learns of the write failed: a replacement whose write
// failed does not take the old file's place as it is closed.
TEST_F(FaultHostTest, AWriteFailedOnAReplacementLeavesTheOldFile) {
  for (int code : {101, 160}) {
    memory.Restore(start);
    const MemoryRun run = RunProgramInMemory(
        memory,
        [&] {
          host::FileHandle made = host::kNoFile;
          std::size_t count = 0;
          const std::string_view bytes = "new config";
          ASSERT_EQ(
              host::FileReplace("Quor7\\Quorvex.Cfg", "Quor7\\NewCfg.Qvx", made, host::kNoFile), 0);
          EXPECT_EQ(host::FileWrite(made, std::as_bytes(std::span(bytes)), count), code);
          EXPECT_EQ(host::FileClose(made), 0);
        },
        {Kind::Fail, 2, code});
    EXPECT_EQ(run.calls.size(), 3u);
    EXPECT_EQ(memory.FilesBelow("/drive_c/GAME/Quor7"), (Files{{"Quorvex.Cfg", "config"}})) << code;
  }
}

// A kill leaves the tree as it stands, a power cut what its disk holds;
// another program's change comes just before the call, which goes on.
TEST_F(FaultHostTest, EndsOrMeddlesAtTheNthCall) {
  std::vector<std::string> answers;
  const MemoryRun killed = Program({Kind::Kill, 4}, answers);
  EXPECT_TRUE(killed.ended);
  EXPECT_EQ(killed.status, -1);
  EXPECT_EQ(answers.size(), 4u);  // no answer from the close
  EXPECT_EQ(Made(), "12345678");
  const MemoryRun cut = Program({Kind::Cut, 4}, answers);
  EXPECT_TRUE(cut.ended);
  EXPECT_EQ(Made(), "none");  // its entry was never flushed
  const MemoryRun meddled = Program(
      {Kind::Meddle, 1, 0, [&] { memory.Rewrite("/drive_c/GAME/Quor7/Quorvex.Cfg", "another's"); }},
      answers);
  EXPECT_FALSE(meddled.ended);
  EXPECT_EQ(answers.size(), 6u);
  EXPECT_EQ(meddled.changes.front(), true);
  EXPECT_EQ(memory.FilesBelow("/drive_c/GAME/Quor7").at("Quorvex.Cfg"), "another's");
}

}  // namespace
}  // namespace zelq
