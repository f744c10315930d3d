// The console's system calls as strace sees them: each WriteText and
// WriteLine is one write of the whole text, with no other call around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "terminal/program_run.hpp"
#include "testing/strace.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

using testing::Call;
using testing::Position;

TEST(ConsoleWrites, OneWritePerTextAndNoOtherSystemCall) {
  if (testing::StracePath().empty()) GTEST_SKIP() << "strace is not installed";
  testing::TempDir directory;
  const std::filesystem::path log = directory / "calls.log";
  testing::TerminalOptions options;
  options.directory = directory.path();
  options.command = testing::UnderStrace({"-qq", "-e", "signal=none", "-s", "512", "-o", log},
                                         {ZELQ_UPGRADE_BINARY});
  testing::TerminalRun run(options);
  ASSERT_TRUE(run.WaitForCursor({48, 6}));
  run.Type("n");
  ASSERT_EQ(run.Finish(), 0);

  std::vector<Call> calls = testing::CallsOf(testing::ReadBytes(log));
  auto tty = std::find_if(calls.begin(), calls.end(),
                          [](const Call& c) { return c.name == "openat" && c.text == "/dev/tty"; });
  ASSERT_NE(tty, calls.end()) << "no /dev/tty in " << log;
  std::vector<std::string> written;
  for (const Call& call : calls) {
    if (call.name == "write" && std::to_string(call.fd) == tty->result) written.push_back(call.text);
  }
  const std::vector<std::string> expected = {
      "\x1b[6n",
      "\x1b[H\x1b[2J",
      "\r\n",
      "  This program is going to attempt to update your ZELQ 1.0+ files\r\n",
      "  to ZELQ 1.5 files.  Please make backups of all your files\r\n",
      "  in case this program goes haywire.\r\n",
      "\r\n",
      "  Do you wish to update your files now?  [Y/N] ",
      "\r\n",
      "  Please run this progam again before running ZELQ 1.5\r\n",
      "\r\n",
  };
  EXPECT_EQ(written, expected);

  // From the clearing to the prompt, and over the three lines of the
  // refusal, the writes follow each other with no call between them.
  auto clear = std::find_if(calls.begin(), calls.end(),
                            [](const Call& c) { return c.name == "write" && c.text == "\x1b[H\x1b[2J"; });
  ASSERT_GE(calls.end() - clear, 7);
  for (auto call = clear; call != clear + 7; ++call) EXPECT_EQ(call->name, "write");
  auto refusal = std::find_if(calls.begin(), calls.end(),
                              [](const Call& c) { return c.text.find("progam") != std::string::npos; });
  ASSERT_NE(refusal, calls.end());
  for (auto call = refusal - 1; call != refusal + 2; ++call) EXPECT_EQ(call->name, "write");
}

}  // namespace
}  // namespace zelq
