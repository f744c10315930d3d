// zelq-check against the real upgrade: on every tree that makes the upgrade
// stop, the check names the pass, node and code where a run of zelq-upgrade
// on that very tree then stops; on trees that go through, both agree too. The
// check must leave every byte and attribute as it found them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "testing/expected_records.hpp"
#include "testing/failure_message.hpp"
#include "testing/game_tree.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/tree_state.hpp"
#include "tools/backup_run.hpp"
#include "tools/tool_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

// The fixture: nodes 0 to 3, two configuration records and three players
// each, one command list Host\3rdparty.dat with every node's launch line.
const std::vector<std::string> kSample = {"--nodes", "0-3", "--configs", "2"};

// Game and program lie below root in the trees built here, and they are the same path when the
// upgrade runs from the game directory. CheckThenUpgrade compares the two paths to decide whether
// the check has to be told where the upgrade lies.
struct Tree {
  fs::path root;     // holds everything the runs may use
  fs::path game;     // the current directory of both runs
  fs::path program;  // where zelq-upgrade lies
};

using Change = std::function<void(const Tree&)>;

void Append(const fs::path& file, std::string_view bytes) {
  WriteBytes(file, ReadBytes(file) + std::string(bytes));
}

// What both programs said and returned for one tree. An empty optional means that no stop was
// found in the output; the statuses start at -1, which none of the expectations below accept, so a
// field left unfilled fails the test.
struct Outcome {
  std::optional<StopPlace> checked, upgraded;
  int checkStatus = -1, upgradeStatus = -1;
  std::string checkOutput, upgradeOutput;
};

// The check, then the upgrade on the same tree, which the check must have
// left untouched; around the upgrade, the README's back-up step and its way
// back, which must give back the tree as it was.
Outcome CheckThenUpgrade(const Tree& tree, BackupTally& tally) {
  Outcome outcome;
  // copy_file throws when its target exists, and a change may have run the upgrade from this
  // directory already. The copy comes before the snapshot, or the binary itself would count as a
  // difference made by the check.
  if (!fs::exists(tree.program / "zelq-upgrade"))
    fs::copy_file(ZELQ_UPGRADE_BINARY, tree.program / "zelq-upgrade");
  // The snapshot spans the root and not the game directory alone, because some cases put link
  // targets or the program's own tree beside the game. A write through a link would show there.
  const auto before = Snapshot(tree.root);
  const bool elsewhere = tree.program != tree.game;
  const std::vector<std::string> where = {"--program", (tree.program / "zelq-upgrade").string()};
  Ended check = elsewhere ? RunCheck(tree.game, where) : RunCheck(tree.game);
  // This has to be an EXPECT: gtest's ASSERT macros return without a value and so do not compile
  // in a function that returns an Outcome.
  EXPECT_EQ(Snapshot(tree.root), before) << "the check changed the tree";
  Ended upgrade;
  // The upgrade runs inside this call, through the lambda, which fills upgrade by reference. Its
  // output and status are therefore valid only after the call, and they describe the run itself,
  // not the tree, which has been put back by then.
  ExpectBackedUp(tree.root, tree.game, elsewhere ? where : std::vector<std::string>{},
                 check.output, [&] { upgrade = RunUpgradeFrom(tree.program, tree.game); }, tally);

  outcome.checked = CheckedStop(check.output);
  outcome.upgraded = UpgradeStop(upgrade.output);
  outcome.checkStatus = check.status;
  outcome.upgradeStatus = upgrade.status;
  outcome.checkOutput = check.output;
  outcome.upgradeOutput = upgrade.output;
  return outcome;
}

// The upgrade's failure message read back by --explain: the step and its
// file in words, each sentence ended once, no source file or line.
void ExpectExplained(const std::string& upgradeOutput, const fs::path& cwd) {
  const std::size_t at = upgradeOutput.rfind("Runtime error");
  ASSERT_NE(at, std::string::npos) << upgradeOutput;
  const std::string message = upgradeOutput.substr(at, upgradeOutput.find('\r', at) - at);
  Ended explained = RunCheck(cwd, {"--explain", message});
  EXPECT_EQ(explained.status, 0) << explained.output;
  const std::string text = Unwrapped(explained.output);
  EXPECT_TRUE(std::regex_search(text, std::regex("^[0-9A-F]{4}:[0-9A-F]{4} is the check where "
                                                 "(pass [123]|a pass|the start), .*[a-z]\\. "
                                                 "It stopped with ")))
      << explained.output;
  for (const char* never : {".cpp", ".hpp", "line ", "..", ";.", ":.", "cannot name"})
    EXPECT_EQ(text.find(never), std::string::npos) << never << "\n" << explained.output;
}

struct StopCase {
  const char* what;
  Change change;
  StopPlace where;
  const char* programDir = nullptr;  // below the temporary directory; null: the game's
  const char* gameDir = "game";
  const char* says = nullptr;  // in the check's report, where the stop's words matter
};

TEST(CheckTest, NamesWhereTheUpgradeStops) {
  const std::string longName(250, 'a');
  const std::string deep =
      "game/" + std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(40, 'f');
  const StopCase cases[] = {
      {"a read-only configuration file",
       [](const Tree& t) { MakeReadOnly(t.game / "Quor2/Quorvex.Cfg"); },
       {1, 2, 5}},
      {"an empty configuration file names no list",
       [](const Tree& t) { WriteBytes(t.game / "Quor1/Quorvex.Cfg", ""); },
       {1, 1, 100}},
      {"a configuration file shorter than one record",
       [](const Tree& t) {
         WriteBytes(t.game / "Quor3/Quorvex.Cfg",
                    ReadBytes(t.game / "Quor3/Quorvex.Cfg").substr(0, 500));
       },
       {1, 3, 100}},
      {"no command list",
       [](const Tree& t) { fs::remove(t.game / "Host/3rdparty.dat"); },
       {1, 0, 2}},
      {"no directory for the command list",
       [](const Tree& t) { fs::remove_all(t.game / "Host"); },
       {1, 0, 3}},
      {"node 2 names a list in a missing directory",
       [](const Tree& t) { SetHostDir(t.game / "Quor2/Quorvex.Cfg", "Gone"); },
       {1, 2, 3}},
      {"a list name longer than 255 characters",
       [&](const Tree& t) { SetHostDir(t.game / "Quor1/Quorvex.Cfg", longName); },
       {1, 1, 3}},
      {"a read-only command list",
       [](const Tree& t) { MakeReadOnly(t.game / "Host/3rdparty.dat"); },
       {1, 0, 5},
       nullptr,
       "game",
       "cannot be replaced by its rewrite: access denied"},
      {"a read-only NewParty.qvx left over",
       [](const Tree& t) {
         WriteBytes(t.game / "NewParty.qvx", "old\r\n");
         MakeReadOnly(t.game / "NewParty.qvx");
       },
       {1, 0, 5}},
      {"a directory named NewParty.qvx",
       [](const Tree& t) { fs::create_directory(t.game / "NEWPARTY.QVX"); },
       {1, 0, 5}},
      {"a symbolic link at NewParty.qvx",
       [](const Tree& t) {
         WriteBytes(t.root / "elsewhere", "not the list's");
         fs::create_symlink(t.root / "elsewhere", t.game / "NewParty.qvx");
       },
       {1, 0, 5}},
      {"a symbolic link at the command list",
       [](const Tree& t) {
         fs::rename(t.game / "Host/3rdparty.dat", t.root / "3rdparty.dat");
         fs::create_symlink(t.root / "3rdparty.dat", t.game / "Host/3rdparty.dat");
       },
       {1, 0, 5}},
      {"a dangling symbolic link at Player.Qvx",
       [](const Tree& t) { fs::create_symlink(t.root / "nowhere", t.game / "Quor2/Player.Qvx"); },
       {2, 2, 5}},
      {"a read-only Players.Qvx",
       [](const Tree& t) { MakeReadOnly(t.game / "Quor3/Players.Qvx"); },
       {2, 3, 5}},
      {"a short tail in Players.Qvx",
       [](const Tree& t) { Append(t.game / "Quor1/Players.Qvx", "tail"); },
       {2, 1, 100}},
      {"a read-only NewPlay.Qvx left over",
       [](const Tree& t) {
         WriteBytes(t.game / "Quor0/NewPlay.Qvx", "x");
         MakeReadOnly(t.game / "Quor0/NewPlay.Qvx");
       },
       {2, 0, 5}},
      {"a NewPlay.Qvx of a part of a record beside no Players.Qvx",
       [](const Tree& t) {
         fs::remove(t.game / "Quor1/Players.Qvx");
         WriteBytes(t.game / "Quor1/NewPlay.Qvx", std::string(400, 'n'));
       },
       {2, 1, 5}},
      {"a NewCfg.Qvx of a part of a record beside no Quorvex.Cfg",
       [](const Tree& t) {
         fs::remove(t.game / "Quor2/Quorvex.Cfg");
         WriteBytes(t.game / "Quor2/NewCfg.Qvx", std::string(1500, 'n'));
       },
       {1, 2, 5}},
      {"a read-only Player.Qvx in the way",
       [](const Tree& t) {
         WriteBytes(t.game / "Quor2/PLAYER.QVX", "");
         MakeReadOnly(t.game / "Quor2/PLAYER.QVX");
       },
       {2, 2, 5}},
      {"a short tail in a configuration file",
       [](const Tree& t) { Append(t.game / "Quor2/Quorvex.Cfg", std::string(100, 't')); },
       {3, 2, 100}},
      {"a NewParty.qvx beside two empty lists, either of which it may complete",
       [](const Tree& t) {
         SetHostDir(t.game / "Quor2/Quorvex.Cfg", "Other");
         fs::create_directory(t.game / "Other");
         WriteBytes(t.game / "Other/3rdparty.dat", "");
         WriteBytes(t.game / "Host/3rdparty.dat", "");
         WriteBytes(t.game / "NewParty.qvx", "old");
       },
       {1, 0, 5}},
      {"a read-only NewCfg.Qvx left over",
       [](const Tree& t) {
         WriteBytes(t.game / "Quor3/NewCfg.Qvx", "");
         MakeReadOnly(t.game / "Quor3/NewCfg.Qvx");
       },
       {3, 3, 5}},
      {"the program lies where no node directory is", [](const Tree&) {}, {0, 0, 3}, "program"},
      {"the program's node directory lacks its file",
       [](const Tree& t) { fs::create_directory(t.program / "QUOR0"); },
       {3, 0, 2},
       "program"},
      {"the program's configuration file is read-only",
       [](const Tree& t) {
         fs::create_directory(t.program / "Quor0");
         fs::copy_file(t.game / "Quor0/Quorvex.Cfg", t.program / "Quor0/Quorvex.Cfg");
         MakeReadOnly(t.program / "Quor0/Quorvex.Cfg");
       },
       {3, 0, 5},
       "program"},
      {"a game directory deeper than DOS names reach",
       [](const Tree&) {},
       {0, 0, 3},
       nullptr,
       deep.c_str()},
  };
  BackupTally tally;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    Tree tree{temp.path(), temp / c.gameDir, temp / (c.programDir ? c.programDir : c.gameDir)};
    fs::create_directories(tree.game);
    ASSERT_TRUE(MakeSampleTree(tree.game, kSample));
    fs::create_directories(tree.program);
    c.change(tree);

    Outcome outcome = CheckThenUpgrade(tree, tally);
    EXPECT_EQ(outcome.checkStatus, 1) << outcome.checkOutput;
    ASSERT_TRUE(outcome.checked.has_value()) << outcome.checkOutput;
    ASSERT_TRUE(outcome.upgraded.has_value()) << outcome.upgradeOutput;
    EXPECT_EQ(*outcome.checked, c.where) << outcome.checkOutput;
    EXPECT_EQ(*outcome.upgraded, c.where) << outcome.upgradeOutput;
    EXPECT_EQ(outcome.upgradeStatus, c.where.code);
    if (c.says != nullptr) EXPECT_TRUE(Says(outcome.checkOutput, c.says)) << outcome.checkOutput;
    ExpectExplained(outcome.upgradeOutput, tree.game);
  }
}

struct ThroughCase {
  const char* what;
  Change change;
  const char* programDir = nullptr;
  int status = 0;  // the check's: 3 where the upgrade leaves the game as it is
};

TEST(CheckTest, SaysSoWhenTheUpgradeGoesThrough) {
  const ThroughCase cases[] = {
      {"the sample tree", [](const Tree&) {}},
      {"no node directory at all",
       [](const Tree& t) {
         for (int n = 0; n < 4; ++n) fs::remove_all(t.game / ("Quor" + std::to_string(n)));
       },
       nullptr, 3},
      {"leftovers that may be cut",
       [](const Tree& t) {
         WriteBytes(t.game / "NewParty.qvx", "");
         WriteBytes(t.game / "Quor1/NewPlay.Qvx", "old");
         WriteBytes(t.game / "Quor2/NewCfg.Qvx", "old");
       }},
      {"1.0 files spelt otherwise than the upgrade spells the files it makes",
       [](const Tree& t) {
         fs::rename(t.game / "Quor0/Quorvex.Cfg", t.game / "Quor0/quorvex.cfg");
         fs::rename(t.game / "Quor1/Quorvex.Cfg", t.game / "Quor1/QUORVEX.CFG");
         fs::rename(t.game / "Quor2/Players.Qvx", t.game / "Quor2/PLAYERS.QVX");
         WriteBytes(t.game / "Quor2/PLAYER.QVX", "");
         fs::rename(t.game / "Host/3rdparty.dat", t.game / "Host/3RDPARTY.DAT");
       }},
      {"symbolic links at the triggers: no files, the nodes are skipped",
       [](const Tree& t) {
         fs::rename(t.game / "Quor1/Players.Qvx", t.root / "Players.Qvx");
         fs::create_symlink(t.root / "Players.Qvx", t.game / "Quor1/Players.Qvx");
         fs::rename(t.game / "Quor2/Quorvex.Cfg", t.root / "Quorvex.Cfg");
         fs::create_symlink(t.root / "Quorvex.Cfg", t.game / "Quor2/Quorvex.Cfg");
       }},
      {"a configuration file converted already",
       [](const Tree& t) {
         const fs::path config = t.game / "Quor1/Quorvex.Cfg";
         WriteBytes(config, ExpectedConfigs(ReadBytes(config)));
       }},
      {"a tree upgraded once already", [](const Tree& t) { RunUpgradeFrom(t.program, t.game); }},
      {"a node with only its 1.5 player file is skipped in pass 2",
       [](const Tree& t) {
         fs::remove(t.game / "Quor3/Players.Qvx");
         WriteBytes(t.game / "Quor3/Player.Qvx", std::string(327 * 2, 'p'));
       }},
      {"empty player and configuration files",
       [](const Tree& t) {
         WriteBytes(t.game / "Quor0/Players.Qvx", "");
         WriteBytes(t.game / "Quor1/Quorvex.Cfg",
                    ReadBytes(t.game / "Quor1/Quorvex.Cfg").substr(0, 777));
       }},
      {"broken nodes that no pass visits",
       [](const Tree& t) {
         for (const char* node : {"Quor007", "Quor256"}) {
           fs::create_directory(t.game / node);
           WriteBytes(t.game / node / "Quorvex.cfg", "short");
           MakeReadOnly(t.game / node / "Quorvex.cfg");
         }
       }},
      // Its launch lines name the program's directory: the list holds none.
      {"the program's own tree under another directory",
       [](const Tree& t) {
         for (int n = 0; n < 4; ++n) {
           const std::string node = "Quor" + std::to_string(n);
           fs::create_directory(t.program / node);
           fs::copy_file(t.game / node / "Quorvex.Cfg", t.program / node / "Quorvex.Cfg");
         }
       },
       "program", 3},
  };
  BackupTally tally;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    Tree tree{temp.path(), temp / "game", temp / (c.programDir ? c.programDir : "game")};
    fs::create_directories(tree.game);
    ASSERT_TRUE(MakeSampleTree(tree.game, kSample));
    fs::create_directories(tree.program);
    c.change(tree);

    Outcome outcome = CheckThenUpgrade(tree, tally);
    EXPECT_EQ(outcome.checkStatus, c.status) << outcome.checkOutput;
    EXPECT_FALSE(outcome.checked.has_value());
    EXPECT_TRUE(outcome.checkOutput.find("\nzelq-upgrade would go through: ") != std::string::npos)
        << outcome.checkOutput;
    EXPECT_EQ(outcome.upgradeStatus, 0) << outcome.upgradeOutput;
    EXPECT_TRUE(outcome.upgradeOutput.ends_with("All done!\r\n\r\n")) << outcome.upgradeOutput;
  }
}

// The cells of the table by their column heads, for one node's row. Cells
// are set apart by two blanks or more.
std::map<std::string, std::string> RowOf(const std::string& output, int node) {
  // Finds the head line first and then the first row below it whose opening cell is the node's
  // number. The result maps head to cell, such as "Launch lines" to "1"; it is empty if the node
  // has no row. A single blank does not split, which keeps "Command list" in one piece.
  static const std::regex gap(" {2,}");
  // The line must hold something other than blanks: otherwise the search yields npos and substr
  // throws. The loop below filters out such lines before it gets here. Index -1 makes the iterator
  // return the text between the gaps.
  auto cells = [](const std::string& line) {
    std::string trimmed = line.substr(line.find_first_not_of(' '));
    return std::vector<std::string>(
        std::sregex_token_iterator(trimmed.begin(), trimmed.end(), gap, -1),
        std::sregex_token_iterator());
  };
  std::istringstream lines(output);
  std::vector<std::string> heads;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Node  ")) heads = cells(line);
    if (heads.empty() || line.empty() || line.find_first_not_of(' ') == std::string::npos) continue;
    std::vector<std::string> row = cells(line);
    // Text below the table is passed over because its number of cells differs from the heads' or
    // its first cell is not the node. The head line itself falls out here too, as its first cell
    // is "Node".
    if (row.size() != heads.size() || row[0] != std::to_string(node)) continue;
    std::map<std::string, std::string> named;
    for (std::size_t i = 0; i < row.size(); ++i) named[heads[i]] = row[i];
    return named;
  }
  return {};
}

TEST(CheckTest, TheTableTellsWhatEachNodeHolds) {
  TempDir temp;
  const fs::path game = temp / "game";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, kSample));
  Append(game / "Quor1/Players.Qvx", "tail");
  const std::string launch2 = ProgramDirText(game) + "Quorvex /N* /E 2";
  Append(game / "Host/3rdparty.dat", launch2 + "\r\n" + launch2 + "\r\n" + launch2 + " \r\n");
  WriteBytes(game / "Quor3/Quorvex.Cfg", ExpectedConfigs(ReadBytes(game / "Quor3/Quorvex.Cfg")));
  WriteBytes(game / "Quor0/NewPlay.Qvx", "");
  MakeReadOnly(game / "Quor0/NewPlay.Qvx");
  WriteBytes(game / "Quor2/Player.Qvx", std::string(327 * 4, 'p'));
  fs::create_directory(game / "quor5");  // visited by pass 2 alone
  fs::copy_file(game / "Quor0/Players.Qvx", game / "quor5/players.qvx");

  Ended check = RunCheck(game);
  EXPECT_EQ(check.status, 1);
  // Node 0's leftover in the way is granted, so that node 1's stop is told;
  // there the rehearsal ends, as a short tail can be mended in no way it could grant.
  const std::map<std::string, std::string> expected[] = {
      {{"Node", "0"},
       {"Command list", "Host\\3rdparty.dat"},
       {"Launch lines", "1"},
       {"Player file", "3 records"},
       {"Configuration", "-"}},
      {{"Node", "1"},
       {"Command list", "Host\\3rdparty.dat"},
       {"Launch lines", "1"},
       {"Player file", "-"},
       {"Configuration", "-"}},
      {{"Node", "2"},
       {"Command list", "Host\\3rdparty.dat"},
       {"Launch lines", "3"},
       {"Player file", "-"},
       {"Configuration", "-"}},
      {{"Node", "3"},
       {"Command list", "Host\\3rdparty.dat"},
       {"Launch lines", "1"},
       {"Player file", "-"},
       {"Configuration", "-"}},
  };
  for (const auto& row : expected)
    EXPECT_EQ(RowOf(check.output, std::stoi(row.at("Node"))), row) << check.output;
  // Every stop in the upgrade's order, the first of them as the verdict and
  // first; then what the run would change up to the last.
  const std::regex stops(
      " zelq-upgrade would stop in pass 2 at node 0 with code 5: [^ ]*NewPlay.Qvx cannot be "
      "created: access denied \\(5\\)\\. Once that is mended, these would stop it, .*"
      " pass 2 at node 0 with code 5: [^ ]*NewPlay.Qvx cannot be deleted: access denied \\(5\\)"
      " pass 2 at node 1 with code 100: .*"
      " The rehearsal cannot go past the last stop: mend it and check again\\. Up to it, the "
      "run would change: 6 launch lines rewritten, 1 player file and 0 configuration files "
      "converted\\. $");
  EXPECT_TRUE(std::regex_search(Unwrapped(check.output), stops)) << check.output;
}

// Pass 1 of such a node rewrites its list and changes nothing in it.
TEST(CheckTest, WarnsOfANodeThatItsListDoesNotLaunch) {
  TempDir temp;
  const fs::path game = temp / "game";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "0-2"}));
  fs::create_directory(game / "Unix");
  WriteBytes(game / "Unix/3rdparty.dat", "; lines of a Unix editor\n" +
                                             ExpectedLaunchLine(game, 1) + "\n; end\n");
  SetHostDir(game / "Quor1/Quorvex.Cfg", "Unix");
  fs::create_directory(game / "Other");
  WriteBytes(game / "Other/3rdparty.dat", ExpectedLaunchLine(game, 0) + "\r\n");
  SetHostDir(game / "Quor2/Quorvex.Cfg", "Other");

  Ended check = RunCheck(game);
  EXPECT_EQ(check.status, 3) << check.output;
  EXPECT_TRUE(Unwrapped(check.output)
                  .ends_with(" zelq-upgrade would go through: 1 launch line rewritten, 3 player "
                             "files and 3 configuration files converted. But it would leave the "
                             "game as it is where the warnings above say. "))
      << check.output;
  EXPECT_EQ(check.output.find("  node 0: "), std::string::npos) << check.output;
  EXPECT_NE(check.output.find(
                "  node 1: no launch line: the list's lines end in LF alone, read as one\n"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("  node 2: no launch line for this node in the list\n"),
            std::string::npos)
      << check.output;

  ASSERT_EQ(RunUpgradeFrom(game, game).status, 0);
  EXPECT_EQ(ReadBytes(game / "Unix/3rdparty.dat").find("Call "), std::string::npos);
  EXPECT_EQ(ReadBytes(game / "Other/3rdparty.dat"), ExpectedLaunchLine(game, 0) + "\r\n");
}

// A program directory text of 238 characters: node 10's launch line fills
// one piece of 255 characters, node 100's takes two. Both are launch lines.
TEST(CheckTest, CountsLaunchLinesWholeHoweverLong) {
  TempDir temp;
  const std::size_t base = ProgramDirText(temp.path()).size();
  // The name made below has 238 - base - 1 characters, at least 8 under this limit. A base of 238
  // or more would make the unsigned subtraction wrap round. The 1 is for the backslash that closes
  // the directory text.
  ASSERT_LT(base, 230u);
  const fs::path game = temp / std::string(238 - base - 1, 'g');
  fs::create_directories(game);
  // The piece boundary depends on this exact length: "Quorvex /N* /E 10" adds 17 characters, 238 +
  // 17 = 255, and node 100 adds 18, which makes 256.
  ASSERT_EQ(ProgramDirText(game).size(), 238u);
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "10,100"}));

  Ended check = RunCheck(game);
  EXPECT_EQ(RowOf(check.output, 10)["Launch lines"], "1") << check.output;
  EXPECT_EQ(RowOf(check.output, 100)["Launch lines"], "1") << check.output;
  // Pass 3's names under such a directory are longer than DOS names reach.
  const StopPlace where{3, 10, 3};
  // The stop comes in pass 3, after pass 1 has finished with the list, so the call lines can still
  // be looked for in the file below.
  EXPECT_EQ(CheckedStop(check.output), where) << check.output;
  Ended upgrade = RunUpgradeFrom(game, game);
  EXPECT_EQ(UpgradeStop(upgrade.output), where) << upgrade.output;
  const std::string list = ReadBytes(game / "Host/3rdparty.dat");
  for (int node : {10, 100}) {
    EXPECT_NE(list.find("\r\n" + ExpectedCallLine(game, node) + "\r\n"), std::string::npos);
    EXPECT_EQ(list.find(ExpectedLaunchLine(game, node) + "\r\n"), std::string::npos);
  }
}

// The upgrade takes a link for no file; the check names each, wherever the
// upgrade would test for, read, write or create a file.
TEST(CheckTest, NamesEveryLinkAtANameTheUpgradeUses) {
  TempDir temp;
  const fs::path game = temp / "game";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, kSample));
  WriteBytes(temp / "target", "the operator's");
  // A set keeps the names sorted, and the expected text is put together in that order, so the
  // report has to list the links sorted too.
  std::set<std::string> links;
  for (const char* name :
       {"Quor0/NewPlay.Qvx", "Quor1/Quorvex.Cfg", "Quor2/Players.Qvx", "Quor3/NewCfg.Qvx"}) {
    // create_symlink fails on an existing name, so a sample file there goes first; remove only
    // returns false for the leftovers, which do not exist yet. The directory alone is made
    // canonical below, since resolving the full name would give the link's target.
    fs::remove(game / name);
    fs::create_symlink(temp / "target", game / name);
    links.insert((fs::canonical(game) / name).string());
  }
  fs::create_symlink(temp / "nowhere", game / "Quor3/Player.Qvx");
  links.insert((fs::canonical(game) / "Quor3/Player.Qvx").string());

  Ended check = RunCheck(game);
  std::string named;
  for (const std::string& link : links) named += "  " + link + "\n";
  // The blank line at the end closes the list, so a link named beyond the five expected would fail
  // the match.
  EXPECT_NE(check.output.find("fails to create a file there:\n" + named + "\n"),
            std::string::npos)
      << check.output;
  Ended upgrade = RunUpgradeFrom(game, game);
  EXPECT_EQ(UpgradeStop(upgrade.output), CheckedStop(check.output)) << upgrade.output;
  // The links at node 1's configuration and node 2's players only make those nodes be skipped. The
  // first link to stop the run is NewPlay.Qvx at node 0, in pass 2.
  EXPECT_EQ(CheckedStop(check.output), (StopPlace{2, 0, 5})) << check.output;
  EXPECT_EQ(ReadBytes(temp / "target"), "the operator's");
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(fs::exists(temp / "nowhere"));
}

// Run as root over the game user's tree, the check names each link of that
// user's that leads to another's directory, with both owners, and foresees
// the node behind it absent, as the upgrade then finds it; a link of root's
// is followed by both and named by neither.
TEST(CheckTest, NamesEveryLinkItWillNotFollow) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to give the tree to the game's user";
  TempDir temp;
  const fs::path game = temp / "game", other = temp / "other";
  fs::create_directories(game);
  fs::create_directories(other);
  ASSERT_TRUE(MakeSampleTree(game, kSample));
  // The order of the ownership changes matters. Both nodes are moved with uid 4242 on them, then
  // Quor2's directory alone goes to 4343. The links are made by root, and only Quor2's is handed
  // to 4242 itself, which leaves Quor1's as the link that may be followed.
  GiveTree(game, 4242, 4242);
  for (const char* node : {"Quor1", "Quor2"}) fs::rename(game / node, other / node);
  GiveTree(other / "Quor2", 4343, 4343);
  fs::create_directory_symlink(other / "Quor1", game / "Quor1");  // root's
  fs::create_directory_symlink(other / "Quor2", game / "Quor2");
  GiveLink(game / "Quor2", 4242, 4242);
  const auto untouched = StateBelow(other / "Quor2");

  Ended check = RunCheck(game);
  const std::string named = "Every name through it is missing to the upgrade:\n  " +
                            (fs::canonical(game) / "Quor2").string() + " -> " +
                            (other / "Quor2").string() +
                            ": the link is uid 4242's, the directory it leads to uid 4343's\n\n";
  EXPECT_TRUE(Says(check.output, named)) << check.output;
  EXPECT_EQ(RowOf(check.output, 1)["Configuration"], "2 records") << check.output;
  EXPECT_TRUE(RowOf(check.output, 2).empty()) << check.output;
  EXPECT_EQ(CheckedStop(check.output), std::nullopt) << check.output;
  Ended upgrade = RunUpgradeFrom(game, game);
  EXPECT_EQ(upgrade.status, 0) << upgrade.output;
  EXPECT_EQ(StateBelow(other / "Quor2"), untouched);
  // Two records of 1033 bytes show that node 1 was converted through root's link, while the
  // comparison above shows node 2 untouched behind the other.
  EXPECT_EQ(ReadBytes(other / "Quor1/Quorvex.Cfg").size(), 2u * 1033);
}

// A sample tree with zelq-upgrade in it and zelq-check in `tools`, both run
// in the game directory as the user that `as` (setpriv's line) makes, or as
// this process's own where it is empty.
struct TreeAs {
  fs::path game, check;
  std::vector<std::string> as;

  Ended Run(std::vector<std::string> argv, std::string_view input = "") const {
    argv.insert(argv.begin(), as.begin(), as.end());
    return RunProgram(argv, game, input);
  }
  Ended Check(const std::vector<std::string>& arguments = {}) const {
    std::vector<std::string> argv = {check.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(argv);
  }
  Ended Upgrade() const { return Run({"./zelq-upgrade"}, "y"); }
};

TreeAs MakeTreeAs(const fs::path& game, const std::string& nodes, const fs::path& tools,
                  std::vector<std::string> as) {
  fs::create_directories(game);
  EXPECT_TRUE(MakeSampleTree(game, {"--nodes", nodes}));
  fs::copy_file(ZELQ_UPGRADE_BINARY, game / "zelq-upgrade");
  fs::copy_file(ZELQ_CHECK_BINARY, tools / "zelq-check");
  return {game, tools / "zelq-check", std::move(as)};
}

// setpriv's line for a user of its own group and no other.
std::vector<std::string> AsUser(int id, const char* groups = "--clear-groups") {
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(id), "--regid=" + std::to_string(id),
          groups};
}

// A look-up the host refuses is no "absent": both stop at the node. Search
// permission binds every user but root, so as root both run as nobody.
TEST(CheckTest, ForeseesALookUpThatCannotLook) {
  TempDir temp;
  const bool root = geteuid() == 0;
  const TreeAs tree = MakeTreeAs(temp / "game", "0-2", temp.path(),
                                 root ? AsUser(65534) : std::vector<std::string>{});
  if (root) GiveTree(temp.path(), 65534, 65534);
  fs::permissions(tree.game / "Quor1", fs::perms::owner_read | fs::perms::owner_write);
  Ended check = tree.Check();
  Ended upgrade = tree.Upgrade();
  fs::permissions(tree.game / "Quor1", fs::perms::owner_all);

  const StopPlace where{1, 1, 5};
  EXPECT_EQ(CheckedStop(check.output), where) << check.output;
  // The stop names the pass driver's existence test.
  EXPECT_TRUE(Says(check.output,
                   "access denied (5) where a pass, looking at a node, looks for "
                   "the node's trigger file."))
      << check.output;
  EXPECT_EQ(UpgradeStop(upgrade.output), where) << upgrade.output;
}

// What the tools read is shown, never sent: no byte outside printable ASCII
// reaches the terminal but the line ends, in tables and in messages alike.
TEST(CheckTest, EveryByteReadIsShownVisibly) {
  // The literal is split because a hex escape takes as many hex digits as follow: in one piece,
  // "\x9b2" would swallow the 2.
  const std::string clear = "H\x1b[2J\x9b" "2J";  // ESC [ and CSI
  const std::string shown = "H<1B>[2J<9B>2J";
  TempDir temp;
  const fs::path game = temp / ("game" + clear);
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "0-1"}));
  SetHostDir(game / "Quor1/Quorvex.Cfg", clear);  // no such list: a stop names it
  WriteBytes(game / ("Quor0/Players" + clear), std::string(325, 'p'));
  // Each run leads the bytes in by another way: the current directory, an argument, the list's
  // name in a configuration file, a file name. Errors are part of the captured output here, since
  // several of the runs fail.
  const std::vector<std::string> runs[] = {
      {ZELQ_CHECK_BINARY},
      {ZELQ_CHECK_BINARY, "--program", (temp / ("none" + clear) / "x").string()},
      {ZELQ_CHECK_BINARY, clear},
      {ZELQ_CHECK_BINARY, "--touched"},
      {ZELQ_CHECK_BINARY, "--created"},
      {ZELQ_RECORDS_BINARY, "Quor0/Players" + clear},
      {ZELQ_RECORDS_BINARY, "Quor1/Missing" + clear},
      {ZELQ_RECORDS_BINARY, "--layout", clear, "x"},
      {ZELQ_RECORDS_BINARY, "x", clear},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.back());
    Ended ended = RunWithErrors(run, game);
    EXPECT_NE(ended.output.find(shown), std::string::npos) << ended.output;
    // The permitted set is the line feed and the characters from blank to tilde, so a tab or a
    // carriage return fails as well.
    EXPECT_EQ(ended.output.find_first_not_of(
                  "\n !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                  "abcdefghijklmnopqrstuvwxyz{|}~"),
              std::string::npos)
        << ended.output;
  }
}

TEST(CheckTest, NamesTheProgramDirectoryWhenItIsNotTheCurrentOne) {
  TempDir temp;
  const fs::path game = temp / "game", program = temp / "elsewhere";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, kSample));
  // A node directory of the tree beside the program, that the run goes on.
  fs::create_directories(program / "Quor0");
  Ended check = RunCheck(game, {"--program", program.string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(
      check.output.find("Program file       " + (fs::canonical(program) / "zelq-upgrade").string() +
                        " (not there yet)\n"),
      std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("Program directory  " + ProgramDirText(program) +
                              ", NOT the current directory"),
            std::string::npos)
      << check.output;
  // The launch lines of the tree name its own directory, not the program's.
  EXPECT_EQ(RowOf(check.output, 0)["Launch lines"], "0") << check.output;
  EXPECT_EQ(CheckedStop(check.output), (StopPlace{3, 0, 2})) << check.output;
}

// Inside a drive_c tree the upgrade's names read drive C from where the
// upgrade lies; the check, lying elsewhere, must read them the same way.
TEST(CheckTest, ReadsDrivesAsTheUpgradeWouldWhereItLies) {
  TempDir temp;
  const fs::path game = temp / "drive_c" / "GAME";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "0-3", "--program-dir", "C:\\GAME\\"}));
  // The lists are named with a drive here, so finding them depends on which host directory drive C
  // stands for. A wrong mapping would end in a stop in pass 1.
  for (int n = 0; n < 4; ++n)
    SetHostDir(game / ("Quor" + std::to_string(n)) / "Quorvex.Cfg", "C:\\GAME\\Host");

  Ended check = RunCheck(game);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("would go through: 4 launch lines rewritten"), std::string::npos)
      << check.output;
  EXPECT_EQ(RowOf(check.output, 3)["Command list"], "C:\\GAME\\Host\\3rdparty.dat") << check.output;

  Ended upgrade = RunUpgradeFrom(game, game);
  EXPECT_EQ(upgrade.status, 0) << upgrade.output;
  EXPECT_NE(ReadBytes(game / "Host/3rdparty.dat").find("\r\nCall C:\\GAME\\Go-ZELQ.BAT * 3\r\n"),
            std::string::npos);
}

// The check on a terminal of `columns`, its lines as it drew them.
std::string CheckOnTerminal(const fs::path& game, int columns,
                            const std::vector<std::string>& arguments = {}, int status = 1) {
  Launch launch;
  launch.argv = {ZELQ_CHECK_BINARY};
  launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
  launch.directory = game;
  launch.onTerminal = true;
  launch.columns = columns;
  Child check(launch);
  std::string output;
  // The output is read while waiting, because a child whose terminal buffer is full blocks on
  // writing and would never exit. The loop afterwards takes what was still in the buffer when it
  // ended.
  EXPECT_EQ(check.Wait([&] { check.Read(output, 10); }), status) << output;
  while (check.Read(output, 10)) {
  }
  // The terminal turns each line feed into CR LF; undoing that lets the callers use the same texts
  // as for piped output.
  return std::regex_replace(output, std::regex("\r\n"), "\n");
}

// Every line of the report within the width, but the texts it gives whole
// and a command to paste, which is never shortened; each text it shortened
// is among those given whole.
void ExpectFits(const std::string& report, std::size_t columns) {
  std::istringstream lines(report);
  bool whole = false, command = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) whole = false;
    if (command) {
      EXPECT_EQ(line.find("..."), std::string::npos) << line << "\n" << report;
      command = false;
      continue;
    }
    if (!whole) {
      EXPECT_LE(line.size(), columns) << line << "\n" << report;
    }
    command = line.starts_with("To put it there, in ");
    if (line == "Shortened in this report, in full:") whole = true;
    // A shortened text runs from "..." to a blank, the punctuation after it
    // or the line's end.
    for (std::size_t at = line.find("..."); !whole && at != std::string::npos;
         at = line.find("...", at + 3)) {
      bool given = false;
      for (std::size_t end = at + 3; !given && end <= line.size(); ++end)
        given = (end == line.size() || std::string_view(" ,.:;").find(line[end]) != std::string_view::npos) &&
                !Unshortened(report, line.substr(at, end - at)).starts_with("...");
      EXPECT_TRUE(given) << line << "\n" << report;
    }
  }
}

// Names too long for a line, a stop after another, a leftover, a link and a
// warning: 80 columns without a terminal, a terminal's width on one.
TEST(CheckTest, TheReportFitsItsWidth) {
  TempDir temp;
  // The name has 61 characters and the label in front of it 19, which fills 80 columns before the
  // path above it is counted. The line must therefore be shortened at the default width.
  const fs::path game = temp / "a game directory whose name takes up most of a line by itself";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, kSample));
  WriteBytes(game / "Quor0/NewPlay.Qvx", "");
  MakeReadOnly(game / "Quor0/NewPlay.Qvx");
  WriteBytes(temp / "elsewhere", "");
  fs::remove(game / "Quor2/Quorvex.Cfg");
  fs::create_symlink(temp / "elsewhere", game / "Quor2/Quorvex.Cfg");
  fs::create_directory(game / "Unix");
  WriteBytes(game / "Unix/3rdparty.dat", ExpectedLaunchLine(game, 3) + "\n");
  SetHostDir(game / "Quor3/Quorvex.Cfg", "Unix");
  const StopPlace where{2, 0, 5};

  Ended piped = RunCheck(game);
  ExpectFits(piped.output, 80);
  EXPECT_EQ(CheckedStop(piped.output), where) << piped.output;
  EXPECT_TRUE(Says(piped.output, "\n  pass 2 at node 0 with code 5: QUOR0\\NewPlay.Qvx cannot be "
                                 "deleted: access denied (5)\n"))
      << piped.output;
  EXPECT_TRUE(Says(piped.output, "node 3: no launch line: the list's lines end in LF alone"))
      << piped.output;
  const std::string head = "Game directory     ";
  const std::size_t at = piped.output.find(head) + head.size();
  // The shortened path must lead back to the full one through the report's own list, so the
  // operator loses nothing by the shortening.
  EXPECT_EQ(Unshortened(piped.output, piped.output.substr(at, piped.output.find('\n', at) - at)),
            fs::canonical(game).string())
      << piped.output;
  for (int columns : {60, 120}) {
    SCOPED_TRACE(columns);
    const std::string drawn = CheckOnTerminal(game, columns);
    ExpectFits(drawn, columns);
    EXPECT_EQ(CheckedStop(drawn), where) << drawn;
    EXPECT_TRUE(Says(drawn, "\n  pass 2 at node 0 with code 5: QUOR0\\NewPlay.Qvx cannot be "
                            "deleted: access denied (5)\n"))
        << drawn;
  }
}

// The verdicts an operator needs beyond conversions: a tree finished already,
// and a directory that is no game directory.
TEST(CheckTest, SaysWhenNothingWouldChange) {
  TempDir temp;
  const fs::path game = temp / "game";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, kSample));
  ASSERT_EQ(RunUpgradeFrom(game, game).status, 0);
  Ended finished = RunCheck(game);
  EXPECT_EQ(finished.status, 0);
  EXPECT_TRUE(Unwrapped(finished.output)
                  .ends_with(" zelq-upgrade would go through: it would change no data (every node "
                             "converted, every call line in place). "))
      << finished.output;
  EXPECT_EQ(finished.output.find("no launch line"), std::string::npos) << finished.output;

  Ended empty = RunCheck(temp.path());
  EXPECT_EQ(empty.status, 3);
  EXPECT_TRUE(Says(empty.output,
                   "\nWarnings:\n  no Quor<n> directory here: is this the game "
                   "directory?\n"))
      << empty.output;
  EXPECT_TRUE(Unwrapped(empty.output)
                  .ends_with(" zelq-upgrade would go through: it would change no data. But it "
                             "would leave the game as it is where the warnings above say. "))
      << empty.output;
}

// The failure message read back as an operator gives it: the whole message,
// the location alone, typed in small letters without leading zeros, or
// pasted with words around it.
TEST(CheckTest, ExplainsAFailureMessage) {
  TempDir temp;
  const fs::path game = temp / "game";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, kSample));
  MakeReadOnly(game / "Quor2/Quorvex.Cfg");
  Ended upgrade = RunUpgradeFrom(game, game);
  ASSERT_EQ(upgrade.status, 5) << upgrade.output;
  const std::string message = upgrade.output.substr(upgrade.output.rfind("Runtime error"), 31);
  ASSERT_TRUE(message.ends_with(".")) << message;
  const std::string location = message.substr(message.find(" at ") + 4, 9);
  std::string typed = location;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  typed = std::regex_replace(typed, std::regex("(^|:)0+"), "$1");
  ASSERT_NE(typed, location);
  const std::string step = location +
                           " is the check where pass 1, the rewrite of the command "
                           "list, opens the node's configuration file Quorvex.Cfg. ";
  const std::string stopped = "It stopped with access denied (5): ";
  const struct {
    std::string given;
    bool code;
  } cases[] = {
      {message, true},
      {location, false},
      {"runtime error 5 at " + typed, true},
      {"RUNTIME ERROR 005 AT " + location, true},
      {"the upgrade said: " + message + " and ended", true},
      {"it ended at " + typed + ".", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    Ended explained = RunCheck(temp.path(), {"--explain", c.given});
    EXPECT_EQ(explained.status, 0) << explained.output;
    const std::string text = Unwrapped(explained.output);
    EXPECT_TRUE(text.starts_with(step + (c.code ? stopped : "Mend it, "))) << explained.output;
  }
  // On a narrow terminal, wrapped at blanks, every line within the width.
  const std::string drawn = CheckOnTerminal(game, 40, {"--explain", message}, 0);
  ExpectFits(drawn, 40);
  EXPECT_TRUE(Unwrapped(drawn).starts_with(step + stopped)) << drawn;
  for (const std::string& unknown : {std::string("Runtime error 005 at FFFF:FFFF."),
                                     std::string("no location here"), std::string("12345:6")}) {
    SCOPED_TRACE(unknown);
    Ended explained = RunCheck(temp.path(), {"--explain", unknown});
    EXPECT_EQ(explained.status, 1) << explained.output;
  }
  // It reads a message, not a tree: every other option is a usage error.
  for (const std::vector<std::string>& others :
       {std::vector<std::string>{"--json"}, {"--touched"}, {"--program", "x"}, {"--null"}}) {
    std::vector<std::string> argv = {ZELQ_CHECK_BINARY, "--explain", message};
    argv.insert(argv.end(), others.begin(), others.end());
    Answer answer = RunApart(argv, game);
    EXPECT_EQ(answer.status, 2);
    EXPECT_EQ(answer.output, "");
    EXPECT_EQ(answer.errors, "zelq-check: --explain takes no other option (" + others.front() +
                                 ") (try --help)\n");
  }
}

// A value of the check's --json report, as jq gives it (-c).
std::string Jq(const std::string& json, const std::string& filter, const fs::path& cwd) {
  Ended jq = RunProgram({"/usr/bin/jq", "-c", filter}, cwd, json);
  EXPECT_EQ(jq.status, 0) << filter << "\n" << json;
  return jq.output.ends_with("\n") ? jq.output.substr(0, jq.output.size() - 1) : jq.output;
}

// A name as the report gives it: its bytes where they are not UTF-8.
std::string Bytes(const std::string& name) {
  std::string json = "[";
  for (char c : name)
    json += (json.size() > 1 ? "," : "") + std::to_string(static_cast<unsigned char>(c));
  return json + "]";
}

// --json, for scripts: the report's verdict and status, every stop in its
// order, each name the run would change and how, the warnings. A name that
// is no UTF-8 comes as its bytes; one that is, as a string whatever it holds.
TEST(CheckTest, TheJsonReportTellsWhatTheRunWouldDo) {
  TempDir temp;
  const fs::path game = fs::canonical(temp.path()) / "g\xe9";
  fs::create_directories(game);
  ASSERT_TRUE(MakeSampleTree(game, {"--nodes", "0-2"}));
  MakeReadOnly(game / "Quor1/Players.Qvx");
  fs::create_directory(game / "Unix");
  WriteBytes(game / "Unix/3rdparty.dat", ExpectedLaunchLine(game, 2) + "\n");
  SetHostDir(game / "Quor2/Quorvex.Cfg", "Unix");

  Ended json = RunCheck(game, {"--json"});
  Ended report = RunCheck(game);
  EXPECT_EQ(json.status, 1) << json.output;
  EXPECT_EQ(report.status, 1) << report.output;
  EXPECT_EQ(
      Jq(json.output, "[.status, .verdict, .stop.pass, .stop.node, .stop.code, .stop.name]", game),
      "[1,\"stops\",2,1,5,\"QUOR1\\\\Players.Qvx\"]");
  EXPECT_EQ(Jq(json.output, "[.stops[] | .why]", game),
            "[\"cannot be opened for writing: access denied (5)\",\"cannot be deleted: access "
            "denied (5)\"]");
  EXPECT_EQ(Jq(json.output, ".warnings", game),
            "[{\"node\":2,\"leaves_game\":true,\"text\":\"no launch line: the list's lines end in "
            "LF alone, read as one\"}]");
  const std::string summary =
      RunProgram({"/usr/bin/jq", "-j", ".summary"}, game, json.output).output;
  EXPECT_TRUE(Says(report.output, "\n" + summary + "\n")) << summary << "\n" << report.output;
  EXPECT_EQ(Jq(json.output, "[.launch_lines, .player_files, .configuration_files]", game),
            "[2,3,3]");

  std::map<std::string, std::string> changes = {
      {(game / "Host/3rdparty.dat").string(), "rewritten"},
      {(game / "Unix/3rdparty.dat").string(), "rewritten"},
      {(game / "NewParty.qvx").string(), "created and deleted"}};
  for (int node = 0; node <= 2; ++node) {
    const fs::path dir = game / ("Quor" + std::to_string(node));
    changes[(dir / "NewCfg.Qvx").string()] = "created and deleted";
    changes[(dir / "NewPlay.Qvx").string()] = "created and deleted";
    changes[(dir / "Player.Qvx").string()] = "created";
    changes[(dir / "Players.Qvx").string()] = "deleted";
    changes[(dir / "Quorvex.Cfg").string()] = "rewritten";
  }
  std::string expected = "[";
  for (const auto& [path, how] : changes)
    expected +=
        (expected.size() > 1 ? "," : "") + std::string("[") + Bytes(path) + ",\"" + how + "\"]";
  EXPECT_EQ(Jq(json.output, "[.changes[] | [.path, .how]]", game), expected + "]");
  EXPECT_EQ(Jq(json.output, ".game_directory", game), Bytes(game.string()));

  // UTF-8 with a quote, a backslash and a control byte in it: a string,
  // escaped, read back as it is; no node directory there, the game is left
  // as it is.
  const fs::path other = fs::canonical(temp.path()) / "d\xc3\xa4 \"\\\x01";
  fs::create_directories(other);
  Ended empty = RunCheck(other, {"--json"});
  EXPECT_EQ(empty.status, 3) << empty.output;
  EXPECT_NE(empty.output.find("d\xc3\xa4 \\\"\\\\\\u0001"), std::string::npos) << empty.output;
  EXPECT_EQ(RunProgram({"/usr/bin/jq", "-j", ".game_directory"}, other, empty.output).output,
            other.string());
  EXPECT_EQ(
      Jq(empty.output, "[.status, .verdict, .stop, .stops, .changes, .warnings[].node]", other),
      "[3,\"leaves the game as it is\",null,[],[],null]");
}

// Where a directory above the game is closed to the user who runs both, the
// check still gives the verdict the run meets: on Linux the upgrade learns
// its path and cannot lock its own directory by it; where the system cannot
// tell it its path, it goes through without one, leaving the launch lines.
TEST(CheckTest, GivesAVerdictBelowADirectoryItCannotSearch) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to close a directory to the game's user";
  TempDir temp;
  const fs::path outer = temp / "outer", game = outer / "game";
  const TreeAs tree = MakeTreeAs(game, "0-1", temp.path(), AsUser(65534));
  GiveTree(game, 65534, 65534);
  fs::permissions(outer, fs::perms::owner_all);
  Ended check = tree.Check();
  Ended json = tree.Check({"--json"});
  Ended upgrade = tree.Upgrade();
  fs::permissions(outer, fs::perms::owner_all | fs::perms::others_exec);

  EXPECT_EQ(Jq(json.output, ".program_file", game), "\"" + (game / "zelq-upgrade").string() + "\"");
  if (FailureCode(upgrade.output).has_value()) {
    EXPECT_EQ(check.status, 1) << check.output;
    EXPECT_TRUE(Says(check.output, "\nzelq-upgrade would stop before its passes with code " +
                                       std::to_string(upgrade.status) + ": "))
        << check.output;
    EXPECT_EQ(Jq(json.output, "[.stop.pass, .stop.code]", game),
              "[0," + std::to_string(upgrade.status) + "]");
  } else {
    EXPECT_TRUE(upgrade.output.ends_with("All done!\r\n\r\n")) << upgrade.output;
    EXPECT_EQ(check.status, 3) << check.output;
    EXPECT_TRUE(Says(check.output, "\nProgram directory  none: the upgrade cannot learn its own "
                                   "path here"))
        << check.output;
    EXPECT_EQ(ReadBytes(game / "Host/3rdparty.dat").find("Call "), std::string::npos);
    EXPECT_EQ(Jq(json.output, "[.launch_lines, .player_files, .configuration_files]", game),
              "[0,2,2]");
  }
}

// Run as another user than the tree's owner, every change is refused: the
// first stop is told first, and the report still says what the run would
// change, the same as the owner's.
TEST(CheckTest, TellsWhatTheRunWouldChangeAsAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to run as two users";
  TempDir temp;
  const TreeAs owner = MakeTreeAs(temp / "game", "0-1", temp.path(), AsUser(4242));
  GiveTree(temp.path(), 4242, 4242);
  TreeAs other = owner;
  other.as = AsUser(4343);
  Ended asOwner = owner.Check({"--json"});
  Ended asOther = other.Check({"--json"});
  Ended report = other.Check();
  EXPECT_EQ(asOwner.status, 0) << asOwner.output;
  EXPECT_EQ(asOther.status, 1) << asOther.output;
  EXPECT_EQ(Jq(asOther.output, "[.changes[] | [.path, .how]]", owner.game),
            Jq(asOwner.output, "[.changes[] | [.path, .how]]", owner.game));
  EXPECT_EQ(Jq(asOther.output, "[.stop.pass, .stop.node, .stop.code, .stops[0] == .stop]", owner.game),
            "[1,0,5,true]");
  EXPECT_TRUE(Unwrapped(report.output)
                  .ends_with(" Mended, the run would change: 2 launch lines rewritten, 2 player "
                             "files and 2 configuration files converted. "))
      << report.output;
}

// Run as the game's user, a file whose group the user is not in comes out
// with the user's group: the check says so of each file beforehand, and the
// upgrade then does as it said; in that group, neither happens.
TEST(CheckTest, SaysWhichFilesWouldComeOutWithTheUsersGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to run as the game's user";
  for (const bool member : {false, true}) {
    SCOPED_TRACE(member ? "in the file's group" : "not in the file's group");
    TempDir temp;
    const fs::path game = temp / "game";
    const TreeAs tree = MakeTreeAs(game, "0-1", temp.path(),
                                   AsUser(4242, member ? "--groups=4343" : "--clear-groups"));
    GiveTree(temp.path(), 4242, 4242);
    ASSERT_EQ(chown((game / "Quor0/Players.Qvx").c_str(), 4242, 4343), 0);
    Ended check = tree.Check();
    Ended json = tree.Check({"--json"});
    EXPECT_EQ(check.status, 0) << check.output;
    const std::string warning =
        "\n  node 0: QUOR0\\NewPlay.Qvx, and what is made from it, would get group gid 4242, "
        "where " +
        (fs::canonical(game) / "Quor0/Players.Qvx").string() +
        " has gid 4343: run as "
        "this user, the upgrade can give the files it makes no other owner, and only a group the "
        "user is in\n";
    EXPECT_EQ(Says(check.output, warning), !member) << check.output;
    EXPECT_EQ(Jq(json.output, "[.warnings[] | [.node, .leaves_game]]", game),
              member ? "[]" : "[[0,false]]");

    ASSERT_EQ(tree.Upgrade().status, 0);
    struct stat made {};
    ASSERT_EQ(stat((game / "Quor0/Player.Qvx").c_str(), &made), 0);
    EXPECT_EQ(made.st_gid, member ? 4343u : 4242u);
  }
}

// Status 2 keeps a wrong call apart from status 1, a foreseen stop. The output must stay empty so
// that a script reading it never takes an error text for a result.
TEST(CheckTest, UsageErrorsEndWithStatusTwo) {
  TempDir temp;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--frobnicate"},
        {"extra"},
        {"--program"},
        {"--null"},
        {"--touched", "--created"},
        {"--program", (temp / "no-such-dir" / "zelq-upgrade").string()}}) {
    SCOPED_TRACE(arguments.back());
    Ended check = RunCheck(temp.path(), arguments);
    EXPECT_EQ(check.status, 2);
    EXPECT_EQ(check.output, "");
  }
}

}  // namespace
}  // namespace zelq
