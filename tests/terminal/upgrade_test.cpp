// The whole upgrade as the operator meets it: a sample game tree, the program
// copied into it and run there on a terminal of 80 by 25, the answer Y; then
// the final screen, the exit status and every file of the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "terminal/program_run.hpp"
#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

const std::string kHeading = "  Updating files now...";
const std::vector<int> kNodes = {0, 1, 2, 3, 7, 255};

class UpgradeOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeSampleTree(tree.path(), {"--nodes", "0-3,7,255", "--players", "3",
                                             "--configs", "2"}));
  }

  // Runs the program up to the screen that `ended` accepts; its status.
  Status Upgrade(const std::function<bool(const Emulator&)>& ended) {
    fs::copy_file(ZELQ_UPGRADE_BINARY, tree / "zelq-upgrade");
    TerminalOptions options;
    options.directory = tree.path();
    options.command = {(tree / "zelq-upgrade").string()};
    TerminalRun run(options);
    EXPECT_TRUE(run.WaitForCursor({48, 6}));  // behind the question
    run.Type("y");
    EXPECT_TRUE(run.WaitFor(ended));
    Status status = run.Finish();
    for (int row = 1; row <= 25; ++row) rows.push_back(run.screen().Row(row));
    cursor = run.screen().Cursor();
    frame = run.screen().Cell(26, 3);
    return status;
  }

  void ExpectEmptyRows(int from, int to) {
    for (int row = from; row <= to; ++row) EXPECT_EQ(rows[row - 1], "") << "row " << row;
  }

  TempDir tree;
  std::vector<std::string> rows;
  Position cursor;
  char32_t frame = 0;
};

TEST_F(UpgradeOnATerminal, ASampleTreeEndsWithAllDone) {
  const Files before = FilesBelow(tree.path());
  Status status = Upgrade([](const Emulator& screen) {
    return screen.Row(4) == "All done!" && screen.Cursor() == Position{1, 6};
  });
  EXPECT_EQ(status, 0);
  ExpectEmptyRows(1, 2);
  EXPECT_EQ(rows[2], kHeading + "  \u2592");  // the last frame of pass 3 stays
  EXPECT_EQ(frame, U'\u2592');
  EXPECT_EQ(rows[3], "All done!");
  ExpectEmptyRows(5, 25);
  EXPECT_EQ(cursor, (Position{1, 6}));
  ExpectFiles(FilesBelow(tree.path()), Upgraded(tree.path(), before, kNodes));
}

TEST_F(UpgradeOnATerminal, AStopInPassThreeShowsItsMessageRightAfterTheSpinner) {
  // Node 7's configuration file ends in a short record: pass 3 stops there.
  WriteBytes(tree / "Quor7" / "Quorvex.Cfg", ReadBytes(tree / "Quor7" / "Quorvex.Cfg") + "tail");
  const Files before = FilesBelow(tree.path());
  Status status = Upgrade([](const Emulator& screen) {
    return screen.Row(3).find("Runtime error") != std::string::npos &&
           screen.Cursor() == Position{1, 4};
  });
  EXPECT_EQ(status, 100);
  ExpectEmptyRows(1, 2);
  // Node 7's frame of pass 3 in column 26, the message from column 27 on.
  EXPECT_EQ(frame, U'\u2592');
  const std::string beforeMessage = kHeading + "  \u2592";
  EXPECT_TRUE(rows[2].starts_with(beforeMessage) &&
              IsFailureText(rows[2].substr(beforeMessage.size()), 100))
      << rows[2];
  ExpectEmptyRows(4, 25);
  ExpectFiles(FilesBelow(tree.path()), Upgraded(tree.path(), before, kNodes, 7));
}

}  // namespace
}  // namespace zelq
