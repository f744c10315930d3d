/*
 * Checks the path helpers: the text of node numbers, upper-casing, the program's directory, and
 * finding and deleting files by DOS names. Tests that need files build a temporary directory and
 * make it current first, because the names they pass are relative to it. Deletions run in a child
 * process, since a failed one ends the process; its status and output are then compared.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/fileio.hpp"
#include "support/paths.hpp"
#include "testing/failure_message.hpp"
#include "testing/process.hpp"
#include "testing/step.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using testing::InDirectory;
using testing::TempDir;
using testing::WriteBytes;

TEST(PathsTest, NodeTextHasNoLeadingZeroOrSpace) {
  const std::pair<int, const char*> cases[] = {{0, "0"}, {9, "9"}, {10, "10"}, {99, "99"},
                                               {100, "100"}, {255, "255"}};
  for (auto [n, text] : cases) EXPECT_EQ(NodeText(n), text);
}

TEST(PathsTest, UpperCasedChangesOnlyAToZ) {
  EXPECT_EQ(UpperCased("c:\\doors\\game\\"), "C:\\DOORS\\GAME\\");
  // The neighbours of both letter ranges, ` and { around a to z, @ and [ around A to Z, must stay,
  // as must bytes above 0x7F.
  EXPECT_EQ(UpperCased("Az09 .:\\`{@[\x84\xE1"), "AZ09 .:\\`{@[\x84\xE1");
  EXPECT_EQ(UpperCased(""), "");
}

TEST(PathsTest, ProgramDirIsTheDosPathUpToTheLastBackslash) {
  // A test binary at /t/bin/x gives Z:\t\bin\, the slash added here becoming the last backslash.
  std::string expected = "Z:" + fs::canonical("/proc/self/exe").parent_path().string() + "/";
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(ProgramDir(), expected);
}

TEST(PathsTest, FileExistsOnlyForFilesOfAnyAttributes) {
  TempDir dir;
  InDirectory in(dir.path());
  fs::create_directories(dir / "QUOR7" / "SUB");
  WriteBytes(dir / "QUOR7" / "QUORVEX.CFG", "");
  WriteBytes(dir / "QUOR7" / "RO.QVX", "");
  testing::MakeReadOnly(dir / "QUOR7" / "RO.QVX");
  WriteBytes(dir / "PLAIN", "");
  // Without the pipe its case would pass merely because the name is missing, so a failure here
  // ends the test.
  ASSERT_EQ(mkfifo((dir / "QUOR7" / "FIFO").c_str(), 0666), 0);
  const std::pair<const char*, bool> cases[] = {
      {"Quor7\\Quorvex.cfg", true}, {"quor7\\ro.qvx", true},  {"QUOR7\\SUB", false},
      {"QUOR7", false},             {"QUOR7\\NONE", false},   {"QUOR8\\Quorvex.cfg", false},
      {"", false},                  {"QUOR7\\FIFO", false},   {"PLAIN\\X", false},
  };
  for (auto [name, exists] : cases) EXPECT_EQ(FileExists<testing::kTested>(name), exists) << name;
}

TEST(PathsTest, DeleteIfPresentStopsOnlyWhenTheDeletionFails) {
  TempDir dir;
  InDirectory in(dir.path());
  fs::create_directory(dir / "SUB");
  WriteBytes(dir / "GONE.QVX", "");
  WriteBytes(dir / "RO.QVX", "");
  testing::MakeReadOnly(dir / "RO.QVX");
  auto quiet = testing::RunInChild([] {
    DeleteIfPresent<testing::kTested>("NONE.QVX");
    DeleteIfPresent<testing::kTested>("sub");
    DeleteIfPresent<testing::kTested>("gone.qvx");
  });
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output, "");
  EXPECT_FALSE(fs::exists(dir / "GONE.QVX"));
  EXPECT_TRUE(fs::exists(dir / "SUB"));
  // This deletion ends its process with 5, so it gets a child of its own.
  auto stopped = testing::RunInChild([] { DeleteIfPresent<testing::kTested>("Ro.Qvx"); });
  EXPECT_EQ(stopped.status, 5);
  EXPECT_TRUE(testing::IsFailureMessage(stopped.output, 5)) << stopped.output;
  EXPECT_TRUE(fs::exists(dir / "RO.QVX"));
}

}  // namespace
}  // namespace zelq
