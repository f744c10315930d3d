// The judge of the fault runs, on states made by hand: the untouched run's
// end passes, and every kind of loss or stray stage is seen.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "reliability/whole_run.hpp"
#include "testing/game_tree.hpp"
#include "testing/sample_game.hpp"
#include "testing/stages.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

// The expected tree is worked out from the sample alone, so the program's real output is measured
// first and the judge is then asked about that same end state. A failure of the last two checks
// alone thus points at the judge rather than at the conversion.
TEST(JudgeTest, AnUntouchedRunEndsWithEveryFileConvertedAndPasses) {
  TempDir root;
  TracedRun run = WholeRun(root.path(), {"-e", "trace=unlink"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("All done!"), std::string::npos);
  const fs::path game = GameBelow(root.path());
  Files expected;
  // Each node gives two entries, for node 0 Quor0/Quorvex.Cfg and Quor0/Player.Qvx. Players.Qvx
  // and the temporary names are not entered, as a finished run has none.
  for (const auto& [n, node] : TheSample().nodes) {
    const std::string dir = "Quor" + std::to_string(n) + "/";
    expected[dir + "Quorvex.Cfg"] = node.newConfig;
    expected[dir + "Player.Qvx"] = node.newPlayers;
  }
  // The finished list is the version for all of its nodes; the half-way states in the next test
  // use the version for node 0 alone.
  for (const SampleList& list : TheSample().lists)
    expected[list.dir + "/3rdparty.dat"] =
        ListVersion(list, {list.nodes.begin(), list.nodes.end()});
  ExpectFiles(FilesBelow(game), expected);
  Verdict done = Judge(FilesBelow(game));
  EXPECT_FALSE(done.lost);
  // The message is evaluated only when the check fails, that is when there is a problem, so
  // front() is never called on an empty list.
  EXPECT_TRUE(done.problems.empty()) << done.problems.front();
}

// Loss and problem are judged apart: a state can be wrong while its data still exists in another
// file. Every case here that loses data also expects a problem.
TEST(JudgeTest, SeesLossesAndStrayStages) {
  const auto& nodes = TheSample().nodes;
  // The cases write this list under Host, so the sample's first list must be the one in that
  // directory.
  const SampleList& host = TheSample().lists.front();
  struct Case {
    const char* what;
    std::function<void(const fs::path& game)> change;
    bool lost, problem;
    // Cases that leave this out are judged as if writes reached the disk in the order they were
    // made.
    Writes writes = Writes::InOrder;
  } cases[] = {
      {"the sample as made", [](const fs::path&) {}, false, false},
      {"old configuration deleted, no copy",
       [](const fs::path& g) { fs::remove(g / "Quor0" / "Quorvex.Cfg"); }, true, true},
      {"old configuration cut while the copy is incomplete",
       [&](const fs::path& g) {
         // The old file is empty and the copy ends after 1033 bytes, so neither holds the whole
         // configuration.
         WriteBytes(g / "Quor0" / "Quorvex.Cfg", "");
         WriteBytes(g / "Quor0" / "NewCfg.Qvx", nodes.at(0).newConfig.substr(0, 1033));
       },
       true, true},
      {"players deleted with their copy complete",
       [&](const fs::path& g) {
         fs::remove(g / "Quor1" / "Players.Qvx");
         WriteBytes(g / "Quor1" / "NewPlay.Qvx", nodes.at(1).newPlayers);
       },
       false, false},
      // No stage: a later run would convert the old data again over the new.
      {"a converted player file beside the old one",
       [&](const fs::path& g) { WriteBytes(g / "Quor7" / "Player.Qvx", nodes.at(7).newPlayers); },
       false, true},
      {"a list cut with no copy",
       [&](const fs::path& g) { WriteBytes(g / "Host" / "3rdparty.dat", host.old.substr(0, 20)); },
       true, true},
      // A list is replaced whole: one cut is a fault even where its copy is whole.
      {"a list cut, its rewritten copy whole",
       [&](const fs::path& g) {
         WriteBytes(g / "Host" / "3rdparty.dat", host.old.substr(0, 20));
         WriteBytes(g / "NewParty.qvx", ListVersion(host, {0}));
       },
       false, true},
      {"a list copied back with a hole, its copy whole, writes kept in any order",
       [&](const fs::path& g) {
         // Twenty zeros stand in for the first 20 bytes and the rest follows at its own offset, so
         // the length is that of the whole version. Even with writes in any order this is a
         // problem, unlike the same hole in NewList.Qvx below.
         WriteBytes(g / "Host" / "3rdparty.dat",
                    std::string(20, '\0') + ListVersion(host, {0}).substr(20));
         WriteBytes(g / "NewParty.qvx", ListVersion(host, {0}));
       },
       false, true, Writes::AnyOrder},
      // Its replacement, left beside it by a kill: a first part of a version.
      {"a list's replacement beside it, the list whole",
       [&](const fs::path& g) {
         WriteBytes(g / "Host" / "NewList.Qvx", ListVersion(host, {0}).substr(0, 30));
         WriteBytes(g / "NewParty.qvx", ListVersion(host, {0}));
       },
       false, false},
      // After a power cut the disk may have kept a later write and not an
      // earlier one: zeros where it was.
      {"a list's replacement with a hole, writes kept in any order",
       [&](const fs::path& g) {
         WriteBytes(g / "Host" / "NewList.Qvx",
                    std::string(20, '\0') + ListVersion(host, {0}).substr(20));
         WriteBytes(g / "NewParty.qvx", ListVersion(host, {0}));
       },
       false, false, Writes::AnyOrder},
      {"a list's replacement holding bytes of no version",
       [&](const fs::path& g) { WriteBytes(g / "Host" / "NewList.Qvx", "x\r\n"); }, false, true},
      {"a list copied back with a hole, writes kept in order",
       [&](const fs::path& g) {
         WriteBytes(g / "Host" / "3rdparty.dat",
                    std::string(20, '\0') + ListVersion(host, {0}).substr(20));
         WriteBytes(g / "NewParty.qvx", ListVersion(host, {0}));
       },
       false, true},
      {"a list copied back with a byte its copy does not hold",
       [&](const fs::path& g) {
         // X takes the place of the first byte, so the length stays right. Writes in any order can
         // explain zeros, not a foreign byte.
         WriteBytes(g / "Host" / "3rdparty.dat", "X" + ListVersion(host, {0}).substr(1));
         WriteBytes(g / "NewParty.qvx", ListVersion(host, {0}));
       },
       false, true, Writes::AnyOrder},
      {"a configuration copied back with a hole, its copy whole",
       [&](const fs::path& g) {
         // The old spelling goes first: where names differ by case, leaving it would make two
         // spellings of one file, which is a problem of its own.
         fs::remove(g / "Quor7" / "Quorvex.Cfg");
         // The file is 1043 bytes long: 1033 zeros, then 10 bytes of the new configuration at
         // their own place.
         WriteBytes(g / "Quor7" / "Quorvex.cfg",
                    std::string(1033, '\0') + nodes.at(7).newConfig.substr(1033, 10));
         WriteBytes(g / "Quor7" / "NewCfg.Qvx", nodes.at(7).newConfig);
       },
       false, false, Writes::AnyOrder},
      {"NewParty.qvx of neither list",
       [](const fs::path& g) { WriteBytes(g / "NewParty.qvx", "x\r\n"); }, false, true},
      {"a stray file", [](const fs::path& g) { WriteBytes(g / "Quor0" / "Old.Cfg", ""); }, false,
       true},
      {"two spellings of one file",
       [&](const fs::path& g) { WriteBytes(g / "Quor0" / "QUORVEX.CFG", nodes.at(0).oldConfig); },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a fresh tree, so no change carries over to the next.
    TempDir root;
    PlaceSample(root.path());
    c.change(GameBelow(root.path()));
    Verdict verdict = Judge(FilesBelow(GameBelow(root.path())), TheSample(), c.writes);
    EXPECT_EQ(verdict.lost, c.lost);
    // Only whether there is a problem is compared, not how many or which.
    EXPECT_EQ(!verdict.problems.empty(), c.problem);
  }
}

}  // namespace
}  // namespace zelq
