// zelq-check in a game directory without ./zelq-upgrade names the command
// that puts it there; run as a shell runs it, it does, whatever the
// directory's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/temp_dir.hpp"
#include "tools/tool_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

std::string LineAfter(const std::string& report, const std::string& label) {
  std::size_t at = report.find("\n" + label);
  if (at == std::string::npos) return "";
  at += 1 + label.size();
  return report.substr(at, report.find('\n', at) - at);
}

// The copy step as the report names it: whole, on the line below its head,
// which names the shell.
std::string CopyStep(const std::string& report) {
  return LineAfter(report, "To put it there, in a POSIX shell:\n  ");
}

// The program file the report names, given whole where it was shortened.
std::string ProgramFile(const std::string& report) {
  std::string shown = LineAfter(report, "Program file       ");
  if (shown.ends_with(" (not there yet)")) shown.resize(shown.size() - 16);
  return Unshortened(report, shown);
}

// However long the names, at 80 columns as on a wide terminal, the command is
// given whole and runs as it stands.
TEST(CopyStepTest, TheNamedCommandPutsTheUpgradeInPlace) {
  for (const std::string& name : {std::string("game"), std::string("my game"),
                                  std::string("it's; $HOME"), std::string(100, 'g')}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const fs::path game = fs::canonical(dir.path()) / name;
    fs::create_directory(game);
    ASSERT_EQ(RunProgram({ZELQ_SAMPLE_TREE, "--nodes", "0", game.string()}, game).status, 0);

    const std::string before = RunCheck(game).output;
    EXPECT_TRUE(Says(before, " (not there yet)\n")) << before;
    EXPECT_EQ(ProgramFile(before), (game / "zelq-upgrade").string()) << before;
    const std::string command = CopyStep(before);
    ASSERT_TRUE(command.starts_with("cp " + fs::canonical(ZELQ_UPGRADE_BINARY).string() + " "))
        << command;
    ASSERT_EQ(RunProgram({"/bin/sh", "-c", command}, dir.path()).status, 0) << command;

    EXPECT_EQ(ReadBytes(game / "zelq-upgrade"), ReadBytes(ZELQ_UPGRADE_BINARY));
    const std::string after = RunCheck(game).output;
    EXPECT_EQ(ProgramFile(after), (game / "zelq-upgrade").string()) << after;
    EXPECT_FALSE(Says(after, "(not there yet)")) << after;
    EXPECT_EQ(CopyStep(after), "");
  }
}

}  // namespace
}  // namespace zelq
