// The Windows process runner: arguments reach the program as they were
// given, whatever blanks, quotes and backslashes they hold; the directory,
// standard input, output and status; a program past its patience is ended;
// each RunInChild runs its own body.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace zelq::testing {
namespace {

// The echo, as a Windows path.
const std::string kEcho = ZELQ_ECHO;

// What the echo wrote back, item by item.
std::vector<std::string> Echoed(const std::string& output) {
  std::vector<std::string> items;
  for (std::size_t at = output.find("<<"); at != std::string::npos;
       at = output.find("<<", at)) {
    std::size_t end = output.find(">>", at + 2);
    if (end == std::string::npos) break;
    items.push_back(output.substr(at + 2, end - at - 2));
    at = end + 2;
  }
  return items;
}

TEST(RunnerTest, ArgumentsDirectoryInputAndStatusReachTheProgram) {
  const std::vector<std::string> arguments = {
      "plain", "two words", "", "tab\there", "a \"quoted\" word", "\"", "trailing\\",
      "trailing blank\\", "\\\\server\\share\\", "back\\\\\"quote", "back\\\\\\", "C:\\GAME\\Quor7",
      "-", "--", "x\\"};
  TempDir dir;
  std::vector<std::string> argv = {kEcho};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Ended ended = RunProgram(argv, dir.path(), "y\r\nmore input");
  EXPECT_EQ(ended.status, 3) << ended.output;
  std::vector<std::string> expected = {std::filesystem::canonical(dir.path()).string()};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  expected.push_back("y\r\nmore input");
  std::vector<std::string> echoed = Echoed(ended.output);
  if (!echoed.empty()) echoed[0] = std::filesystem::canonical(echoed[0]).string();
  EXPECT_EQ(echoed, expected) << ended.output;
}

TEST(RunnerTest, StandardOutputCanGoToAFile) {
  TempDir dir;
  Launch launch;
  launch.argv = {kEcho, "to a file"};
  launch.standardOutput = dir / "out.txt";
  std::string piped;
  {
    Child child(launch);
    child.CloseInput();
    EXPECT_FALSE(child.Read(piped, -1));  // the pipe ends at once
    EXPECT_EQ(child.Wait([] {}), 3);
  }
  EXPECT_EQ(piped, "");
  std::vector<std::string> echoed = Echoed(ReadBytes(dir / "out.txt"));
  ASSERT_EQ(echoed.size(), 3u);
  EXPECT_EQ(echoed[1], "to a file");
}

TEST(RunnerTest, AProgramPastItsPatienceIsEnded) {
  TempDir dir;
  Launch launch;
  launch.argv = {ZELQ_UPGRADE_BINARY};  // waits for its answer, its input never ends
  launch.directory = dir.path();
  Child child(launch);
  Status status = 0;
  EXPECT_NONFATAL_FAILURE(status = child.Wait([] {}, std::chrono::seconds(1)),
                          "the program did not end");
  EXPECT_EQ(status, -1);
}

TEST(RunnerTest, EachRunInChildRunsItsOwnBody) {
  Ended first = RunInChild([] { std::fputs("first", stdout); });
  Ended second = RunInChild([] {
    std::fputs("second", stdout);
    std::fflush(stdout);
    _exit(4);
  });
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.output, "first");
  EXPECT_EQ(second.status, 4);
  EXPECT_EQ(second.output, "second");
}

// The test, run again in the child, finds the mark that this run left and
// ends before its call: a failure of the call, not a status of 0.
TEST(RunnerTest, AChildThatNeverComesToItsCallIsAFailure) {
  const std::filesystem::path mark =
      std::filesystem::temp_directory_path() / "zelq-runner-child-turns-back";
  if (std::filesystem::remove(mark)) return;
  WriteBytes(mark, "");
  EXPECT_NONFATAL_FAILURE(RunInChild([] {}), "never came to it");
  std::filesystem::remove(mark);
}

}  // namespace
}  // namespace zelq::testing
