// The command list rewrite on real files: only lines equal to the node's
// launch line change, every other line reaches the new list whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "convert/command_list.hpp"
#include "testing/convert_node.hpp"
#include "testing/expected_records.hpp"
#include "testing/game_tree.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

// A game directory with node configurations naming the list "Host\3rdparty.dat".
struct Tree {
  TempDir dir;
  std::string programDir = ProgramDirText(dir.path());

  void AddNode(int node, const std::string& hostDir = "Host") {
    fs::create_directories(dir / ("Quor" + std::to_string(node)));
    WriteBytes(Config(node), OldConfigsNaming(hostDir));
  }
  fs::path Config(int node) const {
    return dir / ("Quor" + std::to_string(node)) / "Quorvex.cfg";
  }
  fs::path List(const char* hostDir = "Host") const { return dir / hostDir / "3rdparty.dat"; }
  // One name at the root of the tree serves every node and list here, so a leftover does not show
  // by its name whose rewrite it holds; ALeftoverIsWeighedAgainstEveryList rests on this.
  fs::path Temp() const { return dir / "NewParty.qvx"; }
  void WriteList(const std::string& text, const char* hostDir = "Host") const {
    fs::create_directories(dir / hostDir);
    WriteBytes(List(hostDir), text);
  }
  // Spelled out here and not taken from LaunchLine, so that a converter that composes and compares
  // with the same wrong line still fails the tests.
  std::string Launch(int node) const {
    return programDir + "Quorvex /N* /E " + std::to_string(node);
  }
  std::string Call(int node) const {
    return "Call " + programDir + "Go-ZELQ.BAT * " + std::to_string(node);
  }
};

// ASCII letters only. The case with a lower-case directory needs a capital in the program
// directory: without one the lowered line would equal the launch line and be replaced.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 'a' - 'A');
  }
  return text;
}

// No program path gives an empty directory text (a drive tree cannot make one).
TEST(CommandListTest, LinesWithAnEmptyProgramDirectory) {
  // The directory is joined as it stands and brings its own last backslash; a separator put
  // between would show in the two lines with an empty directory.
  EXPECT_EQ(LaunchLine("", 7), "Quorvex /N* /E 7");
  EXPECT_EQ(CallLine("", 7), "Call Go-ZELQ.BAT * 7");
  EXPECT_EQ(LaunchLine("C:\\DOORS\\GAME\\", 0), "C:\\DOORS\\GAME\\Quorvex /N* /E 0");
  EXPECT_EQ(CallLine("C:\\DOORS\\GAME\\", 255), "Call C:\\DOORS\\GAME\\Go-ZELQ.BAT * 255");
}

// The cases pin how the list is cut into lines: CR ends one, an LF right behind it belongs to that
// end, and each line goes out with CR LF. So "a", CR, launch line, CR, "b" comes back as three
// lines with CR LF, while an LF without a CR before it stays a character and keeps its line from
// being equal.
TEST(CommandListTest, OnlyLinesEqualToTheLaunchLineAreReplaced) {
  struct Case {
    const char* what;
    int node;
    std::string list, rewritten;
  };
  Tree t;
  auto L = [&](int n) { return t.Launch(n); };
  auto C = [&](int n) { return t.Call(n); };
  const std::string P = t.programDir;
  const std::string lf = [] {
    std::string text;
    while (text.size() < 400) text += "lf line\n";
    return text;
  }();
  const std::string x300(300, 'x'), x255(255, 'x');
  // The dots fill the launch line up to 300 characters: a launch line of 60 takes 240. It must not
  // be longer than 300 itself, or the unsigned subtraction wraps and the string cannot be built. A
  // comparison of the beginning alone would replace this line.
  const std::string longLaunch = L(7) + std::string(300 - L(7).size(), '.');
  // The first Ctrl-Z, 0x1A, ends the lines. A line still open there gets CR LF in front of it, so
  // the launch line with "\x1A junk" behind it becomes the call line, CR LF and "\x1A junk". A
  // line already closed gets no second line end, and an empty list gets none at all.
  const Case cases[] = {
      {"once, among other lines", 7, "; head\r\n" + L(7) + "\r\nC:\\DOORS\\OTHER.EXE /N 7\r\n",
       "; head\r\n" + C(7) + "\r\nC:\\DOORS\\OTHER.EXE /N 7\r\n"},
      {"three times", 7, L(7) + "\r\nx\r\n" + L(7) + "\r\n" + L(7) + "\r\n",
       C(7) + "\r\nx\r\n" + C(7) + "\r\n" + C(7) + "\r\n"},
      {"the example: node 17 and a lower-case directory stay", 7,
       L(7) + "\r\n" + L(17) + "\r\n" + Lower(P) + "Quorvex /N* /E 7\r\n",
       C(7) + "\r\n" + L(17) + "\r\n" + Lower(P) + "Quorvex /N* /E 7\r\n"},
      {"near misses stay", 7,
       P + "QUORVEX /N* /E 7\r\n" + L(7) + " \r\n" + P + "Quorvex  /N* /E 7\r\n " + L(7) +
           "\r\n" + L(7) + "0\r\n" + P + "Quorvex /N* /E 07\r\n" + L(8) + "\r\n",
       P + "QUORVEX /N* /E 7\r\n" + L(7) + " \r\n" + P + "Quorvex  /N* /E 7\r\n " + L(7) +
           "\r\n" + L(7) + "0\r\n" + P + "Quorvex /N* /E 07\r\n" + L(8) + "\r\n"},
      {"node 0 ends in the digit 0", 0, L(10) + "\r\n" + L(0) + "\r\n",
       L(10) + "\r\n" + C(0) + "\r\n"},
      {"node 255", 255, L(25) + "\r\n" + L(255) + "\r\n", L(25) + "\r\n" + C(255) + "\r\n"},
      {"a second run finds its call line and changes nothing", 7, C(7) + "\r\n", C(7) + "\r\n"},
      {"CR alone ends a line", 7, "a\r" + L(7) + "\rb", "a\r\n" + C(7) + "\r\nb\r\n"},
      {"CR CR LF gives an empty line", 7, "a\r\r\n" + L(7) + "\r\n",
       "a\r\n\r\n" + C(7) + "\r\n"},
      {"a last line without a line end", 7, "a\r\n" + L(7), "a\r\n" + C(7) + "\r\n"},
      {"empty lines stay", 7, "\r\n\r\n" + L(7) + "\r\n\r\n", "\r\n\r\n" + C(7) + "\r\n\r\n"},
      {"Ctrl-Z ends the lines; it and all behind it stand as they were", 7,
       "a\r\n" + L(7) + "\r\n\x1A" + L(7) + "\r\nrest",
       "a\r\n" + C(7) + "\r\n\x1A" + L(7) + "\r\nrest"},
      {"Ctrl-Z inside a line ends the line there", 7, L(7) + "\x1A junk\r\n",
       C(7) + "\r\n\x1A junk\r\n"},
      {"a list that begins with Ctrl-Z", 7, "\x1A" + L(7) + "\r\n", "\x1A" + L(7) + "\r\n"},
      {"Ctrl-Z behind a buffer's worth, then more than a buffer's worth", 7,
       x300 + "\r\n" + L(7) + "\x1A" + x300 + "\x1A\r",
       x300 + "\r\n" + C(7) + "\r\n\x1A" + x300 + "\x1A\r"},
      {"an empty list stays empty", 7, "", ""},
      {"LF alone is part of the line", 7, L(7) + "\nb\r\n", L(7) + "\nb\r\n"},
      {"a line of 255 characters", 7, x255 + "\r\n" + L(7) + "\r\n", x255 + "\r\n" + C(7) + "\r\n"},
      {"a line of 300 characters reaches the new list whole", 7,
       x300 + "\r\n" + L(7) + "\r\n", x300 + "\r\n" + C(7) + "\r\n"},
      {"a long line that begins with the launch line stays", 7, longLaunch + "\r\n" + L(7),
       longLaunch + "\r\n" + C(7) + "\r\n"},
      {"400 bytes of LF-only text are one line, carried whole", 7, L(7) + "\n" + lf,
       L(7) + "\n" + lf + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(t.dir / ("Quor" + std::to_string(c.node)));
    t.AddNode(c.node);
    t.WriteList(c.list);
    // Kept to show that this pass leaves the configuration alone: its conversion is the work of
    // the third pass.
    const std::string config = ReadBytes(t.Config(c.node));

    Ended run = ConvertNode(t.dir.path(), "list", c.node);

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ReadBytes(t.List()), c.rewritten);
    // A temporary file left after status 0 would be taken for a stopped run's leftover and weighed
    // by the next one.
    EXPECT_FALSE(fs::exists(t.Temp()));
    EXPECT_EQ(ReadBytes(t.Config(c.node)), config);
  }
}

// Under a program directory of 240 characters, node 100's launch line is 258
// long: a cut at 255 would make it node 10's.
TEST(CommandListTest, LaunchLinesLongerThanALineAreComposedAndComparedWhole) {
  TempDir top;
  const std::size_t outer = ProgramDirText(top.path()).size();
  // The d's fill P up to 240 together with its last backslash: where outer is 30, it is 30 + 209 +
  // 1. The temporary directory's own text has to leave room for them.
  const fs::path deep = top / std::string(240 - outer - 1, 'd');
  fs::create_directories(deep);
  const std::string P = ProgramDirText(deep);
  ASSERT_EQ(P.size(), 240u);
  auto L = [&](int n) { return P + "Quorvex /N* /E " + std::to_string(n); };
  auto C = [&](int n) { return "Call " + P + "Go-ZELQ.BAT * " + std::to_string(n); };
  // Behind the 240 characters stand 15 more before the number, so the first 255 of both lines are
  // the same and end just ahead of the digits: only what follows tells node 10's line of 257 from
  // node 100's of 258.
  ASSERT_GT(L(10).size(), 255u);
  const std::string list = L(10) + "\r\n" + L(100) + "\r\n";
  for (auto [node, rewritten] : {std::pair{100, L(10) + "\r\n" + C(100) + "\r\n"},
                                 std::pair{10, C(10) + "\r\n" + L(100) + "\r\n"}}) {
    SCOPED_TRACE(node);
    fs::create_directories(deep / "Host");
    WriteBytes(deep / "Host" / "3rdparty.dat", list);
    fs::create_directories(deep / ("Quor" + std::to_string(node)));
    WriteBytes(deep / ("Quor" + std::to_string(node)) / "Quorvex.cfg", OldConfigsNaming("Host"));
    Ended run = ConvertNode(deep, "list", node);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadBytes(deep / "Host" / "3rdparty.dat"), rewritten);
  }
}

TEST(CommandListTest, TwoNodesNamingOneListEachReplaceTheirOwnLine) {
  Tree tree;
  tree.AddNode(7);
  tree.AddNode(8);
  // The lines stand in the other order than the runs, and the second run reads the list that the
  // first one wrote: it must find node 8's line still whole beside node 7's call line.
  tree.WriteList(tree.Launch(8) + "\r\nz\r\n" + tree.Launch(7) + "\r\n");
  EXPECT_EQ(ConvertNode(tree.dir.path(), "list", 7).status, 0);
  EXPECT_EQ(ConvertNode(tree.dir.path(), "list", 8).status, 0);
  EXPECT_EQ(ReadBytes(tree.List()), tree.Call(8) + "\r\nz\r\n" + tree.Call(7) + "\r\n");
}

TEST(CommandListTest, HostDirIsUsedAsStored) {
  Tree tree;
  const std::string dos = DosPath(tree.dir.path()) + "\\Host";
  // Drops the letter and the colon, then turns every separator: "C:\T\Host" becomes "/T/Host", so
  // this case covers a path without a drive and slashes in one.
  std::string full = dos.substr(2);  // without its drive
  std::replace(full.begin(), full.end(), '\\', '/');
  struct Case {
    const char* what;
    std::string hostDir;  // a relative one from the tree directory
    std::size_t configSize;
  } cases[] = {
      {"relative", "Host", 777},
      {"relative in another case", "hOST", 777},
      {"with a trailing backslash: two in a row", "Host\\", 777},
      {"with slashes", "./Host/", 777},
      {"a full DOS path", dos, 777},
      {"a full path on the current drive", full, 777},
      {"a 1.5 configuration file, which begins the same way", "Host", 1033},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tree.WriteList("a\r\n" + tree.Launch(7) + "\r\n");
    tree.AddNode(7, c.hostDir);
    std::string config = ReadBytes(tree.Config(7));
    // A size of 777 leaves one 1.0 record; 1033, the length of a 1.5 record, puts 256 letters n
    // behind it. The host directory lies in the part both share, so the first pass of a repeated
    // run can read a file already converted.
    config.resize(c.configSize, 'n');
    WriteBytes(tree.Config(7), config);
    Ended run = ConvertNode(tree.dir.path(), "list", 7);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadBytes(tree.List()), "a\r\n" + tree.Call(7) + "\r\n");
  }
}

enum class After { AsBefore, Gone, Rewritten };

TEST(CommandListTest, StagesStandAsTheRunOrItsStopLeavesThem) {
  using enum After;
  struct Case {
    const char* what;
    std::optional<std::string> config;  // nullopt: one naming "Host"
    bool listMissing, readOnlyConfig, readOnlyList;
    std::optional<std::string> leftoverTemp;
    bool readOnlyTemp;
    int status;
    After listAfter, tempAfter;
  } cases[] = {
      {"a leftover NewParty.qvx that begins the list as rewritten is cut and goes", {}, false,
       false, false, std::string("a\r\n"), false, 0, Rewritten, Gone},
      {"no list: nothing is written", {}, true, false, false, {}, false, 2, AsBefore, Gone},
      {"hostDir names a missing directory", OldConfigsNaming("NoSuchDir"), false, false, false, {},
       false, 3, AsBefore, Gone},
      {"a configuration file shorter than a record", OldConfigsNaming("Host").substr(0, 776), false,
       false, false, {}, false, 100, AsBefore, Gone},
      {"an empty configuration file", "", false, false, false, {}, false, 100, AsBefore, Gone},
      {"a read-only configuration file", {}, false, true, false, {}, false, 5, AsBefore, Gone},
      {"a read-only leftover NewParty.qvx", {}, false, false, false, std::string("a\r\n"), true, 5,
       AsBefore, AsBefore},
      {"a read-only list: the rewritten list stands whole in NewParty.qvx", {}, false, false,
       true, {}, false, 5, AsBefore, Rewritten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    tree.AddNode(7);
    if (c.config) WriteBytes(tree.Config(7), *c.config);
    if (c.readOnlyConfig) MakeReadOnly(tree.Config(7));
    const std::string list = "a\r\n" + tree.Launch(7) + "\rb";
    const std::string rewritten = "a\r\n" + tree.Call(7) + "\r\nb\r\n";
    // Written even where the list shall be missing, since this makes the Host directory: the
    // missing list then gives 2, file not found, and not the 3 of a missing directory.
    tree.WriteList(list);
    if (c.listMissing) fs::remove(tree.List());
    if (c.readOnlyList) MakeReadOnly(tree.List());
    if (c.leftoverTemp) WriteBytes(tree.Temp(), *c.leftoverTemp);
    if (c.readOnlyTemp) MakeReadOnly(tree.Temp());

    Ended run = ConvertNode(tree.dir.path(), "list", 7);

    EXPECT_EQ(run.status, c.status);
    if (c.status != 0) {
      EXPECT_TRUE(IsFailureMessage(run.output, c.status)) << run.output;
    }
    if (c.listMissing) {
      EXPECT_FALSE(fs::exists(tree.List()));
    } else {
      EXPECT_EQ(ReadBytes(tree.List()), c.listAfter == Rewritten ? rewritten : list);
    }
    std::optional<std::string> temp =
        fs::exists(tree.Temp()) ? std::optional(ReadBytes(tree.Temp())) : std::nullopt;
    // After a read-only list has stopped the run, the temporary file is the only place of the
    // rewritten list and so must hold it in full.
    EXPECT_EQ(temp, c.tempAfter == Gone       ? std::nullopt
                    : c.tempAfter == AsBefore ? c.leftoverTemp
                                              : std::optional(rewritten));
  }
}

// A NewParty.qvx left by a run that stopped, weighed against both lists of a
// tree (Host of nodes 7 and 8, Other of node 9) before node 7's rewrite:
// written back into the one list it completes where no other list's rewrite
// explains it, cut where it completes none, and otherwise left with the lists
// as they stand, for the run stops with 5. nullopt: the file is missing.
TEST(CommandListTest, ALeftoverIsWeighedAgainstEveryList) {
  Tree t;
  const std::string host = "a\r\n" + t.Launch(8) + "\r\n" + t.Launch(7) + "\rb";
  const std::string by7 = "a\r\n" + t.Launch(8) + "\r\n" + t.Call(7) + "\r\nb\r\n";
  const std::string by8 = "a\r\n" + t.Call(8) + "\r\n" + t.Launch(7) + "\r\nb\r\n";
  const std::string byBoth = "a\r\n" + t.Call(8) + "\r\n" + t.Call(7) + "\r\nb\r\n";
  const std::string other = "x\r\n" + t.Launch(9) + "\r\n";
  const std::string by9 = "x\r\n" + t.Call(9) + "\r\n";
  // A whole list that is, by chance, a first part of the other's rewrite.
  const std::string comment = "x\r\n";
  // Bytes 3 to 12, right behind "a" and its line end, become zeros and the length stays 30. This
  // Host no longer begins the leftover byte for byte, yet it has to count as cut on its way back.
  std::string holed = by7.substr(0, 30);
  holed.replace(3, 10, 10, '\0');  // a power cut lost a write
  using File = std::optional<std::string>;
  // Two cases traced: a Host of the one byte "a" beside by8 is first completed to by8, after which
  // node 7's own rewrite makes byBoth. An empty Host beside by9 could be a cut copy of by9, but
  // Other's rewrite explains by9 as well, so the run stops with 5 and all three files stay as they
  // were.
  struct Case {
    const char* what;
    File host, other, leftover;
    int status;
    File hostAfter, otherAfter, leftoverAfter;
  } cases[] = {
      {"read into while the lists stood", host, other, by7.substr(0, 10), 0, by7, other, {}},
      {"complete beside the whole lists", host, other, by7, 0, by7, other, {}},
      {"Host cut on its way back", by7.substr(0, 20), other, by7, 0, by7, other, {}},
      {"Host cut, a write lost by a power cut", holed, other, by7, 0, by7, other, {}},
      {"Host cut to nothing", "", other, by7, 0, by7, other, {}},
      {"Host replaced on its way back, gone from its name", {}, other, by7, 0, by7, other, {}},
      {"Host written back, the leftover not yet gone", by7, other, by7, 0, by7, other, {}},
      {"another node's rewrite of Host cut on its way back: finished, then this node's",
       by8.substr(0, 1), other, by8, 0, byBoth, other, {}},
      {"Other cut on its way back", host, by9.substr(0, 5), by9, 0, by7, by9, {}},
      {"Other read into while it stood", host, other, by9.substr(0, 5), 0, by7, other, {}},
      {"a leftover of neither list", host, other, "zz\r\n", 0, by7, other, {}},
      {"empty, beside an empty list", "", other, "", 0, "", other, {}},
      {"an empty Host beside Other's rewrite, which explains it too", "", other, by9, 5, "",
       other, by9},
      {"a whole Host that begins Other's rewrite, Other cut to nothing", comment, "", by9, 5,
       comment, "", by9},
      {"two lists of equal text, one cut to nothing", comment, "", comment, 5, comment, "",
       comment},
  };
  // Outside the loop, as the list rewrite leaves configurations alone. Nodes 8 and 9 are not
  // converted here; they stand so that the converter can learn of their lists.
  t.AddNode(7);
  t.AddNode(8);
  t.AddNode(9, "Other");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto [file, text] : {std::pair(t.List(), c.host), std::pair(t.List("Other"), c.other),
                              std::pair(t.Temp(), c.leftover)}) {
      // The directory is made even for a missing file, so nullopt means a missing name in a
      // directory that is there. The removal keeps a former case's file from passing for this
      // one's.
      fs::create_directories(file.parent_path());
      fs::remove(file);
      if (text) WriteBytes(file, *text);
    }

    Ended run = ConvertNode(t.dir.path(), "list", 7);

    EXPECT_EQ(run.status, c.status) << run.output;
    if (c.status != 0) {
      EXPECT_TRUE(IsFailureMessage(run.output, c.status)) << run.output;
    }
    // Keeps missing apart from empty: an empty Host stays a file of no bytes, while a leftover
    // that was used or cut has to be gone.
    auto read = [](const fs::path& file) {
      return fs::exists(file) ? File(ReadBytes(file)) : std::nullopt;
    };
    EXPECT_EQ(read(t.List()), c.hostAfter);
    EXPECT_EQ(read(t.List("Other")), c.otherAfter);
    EXPECT_EQ(read(t.Temp()), c.leftoverAfter);
  }
}

}  // namespace
}  // namespace zelq
