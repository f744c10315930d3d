// The console's system calls as strace sees them: each WriteText and
// WriteLine is one write of the whole text, with no other call around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "terminal/program_run.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

using testing::Position;

struct Call {
  std::string name;
  int fd = -1;
  std::string text;  // the bytes of a write
};

// strace writes bytes as C escapes: \r, \n, \t, \\, \" and octal.
std::string Unescape(const std::string& line, std::size_t& at) {
  std::string bytes;
  while (at < line.size() && line[at] != '"') {
    char c = line[at++];
    if (c != '\\') {
      bytes += c;
      continue;
    }
    char e = line[at++];
    if (e >= '0' && e <= '7') {
      int value = e - '0';
      for (int digits = 1; digits < 3 && line[at] >= '0' && line[at] <= '7'; ++digits) {
        value = value * 8 + (line[at++] - '0');
      }
      bytes += static_cast<char>(value);
    } else {
      bytes += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
    }
  }
  return bytes;
}

std::vector<Call> ReadCalls(const std::filesystem::path& log) {
  std::vector<Call> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    Call call;
    std::size_t open = line.find('(');
    if (open == std::string::npos) continue;
    call.name = line.substr(0, open);
    if (call.name == "write") {
      call.fd = std::stoi(line.substr(open + 1));
      std::size_t at = line.find('"', open) + 1;
      call.text = Unescape(line, at);
    } else if (call.name == "openat" && line.find("\"/dev/tty\"") != std::string::npos) {
      call.fd = std::stoi(line.substr(line.rfind('=') + 1));
    }
    calls.push_back(call);
  }
  return calls;
}

TEST(ConsoleWrites, OneWritePerTextAndNoOtherSystemCall) {
  const std::string strace = ZELQ_STRACE;
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  testing::TempDir directory;
  const std::filesystem::path log = directory / "calls.log";
  testing::TerminalOptions options;
  options.directory = directory.path();
  options.command = {strace, "-qq", "-e", "signal=none", "-s", "512", "-o", log, ZELQ_UPGRADE_BINARY};
  testing::TerminalRun run(options);
  ASSERT_TRUE(run.WaitForCursor({48, 6}));
  run.Type("n");
  ASSERT_EQ(run.Finish(), 0);

  std::vector<Call> calls = ReadCalls(log);
  auto tty = std::find_if(calls.begin(), calls.end(), [](const Call& c) { return c.name == "openat" && c.fd >= 0; });
  ASSERT_NE(tty, calls.end()) << "no /dev/tty in " << log;
  std::vector<std::string> written;
  for (const Call& call : calls) {
    if (call.name == "write" && call.fd == tty->fd) written.push_back(call.text);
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
