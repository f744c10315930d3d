// The player converter on real files: which of "Players.Qvx", "NewPlay.Qvx"
// and "Player.Qvx" stand after a run or a stop, and what they hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/convert_node.hpp"
#include "testing/expected_records.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

enum class After { AsBefore, Gone, Converted };

using Content = std::optional<std::string>;  // nullopt: no such file

// Nullopt stands for a missing file, so one that should be gone cannot pass by being empty.
Content Read(const fs::path& file) {
  return fs::exists(file) ? Content(ReadBytes(file)) : std::nullopt;
}

// The table fills these fields by position. Empty braces for a content mean that the file does not
// exist, "" that it exists with no bytes, and the braces before the status that no file is
// read-only.
struct Case {
  const char* what;
  Content players, newPlay, player;  // before the run
  std::vector<const char*> readOnly;
  int status;
  After playersAfter, newPlayAfter, playerAfter;
};

// The data moves in two steps, from Players.Qvx to NewPlay.Qvx and from there to Player.Qvx, and
// the cases stop the run in either. Two records and 100 stray bytes, 750 in all, end the first
// step with code 100: Players.Qvx stays, and NewPlay.Qvx holds the converted records. A read-only
// Player.Qvx ends the second, when Players.Qvx is already gone and NewPlay.Qvx is the one file
// with the data.
TEST(PlayerFileTest, StagesStandAsTheRunOrItsStopLeavesThem) {
  using enum After;
  const std::string two = OldPlayers(2);
  const Case cases[] = {
      {"three records", OldPlayers(3), {}, {}, {}, 0, Gone, Gone, Converted},
      {"an empty file gives an empty Player.Qvx", "", {}, {}, {}, 0, Gone, Gone, Converted},
      {"an earlier Player.Qvx and a leftover NewPlay.Qvx are replaced", two,
       std::string(1000, 'n'), std::string(5000, 'p'), {}, 0, Gone, Gone, Converted},
      {"a short tail after two records: code 100, the old file untouched",
       two + std::string(100, 't'), {}, std::string(20, 'p'), {}, 100, AsBefore, Converted,
       AsBefore},
      {"only a short tail", two.substr(0, 324), {}, {}, {}, 100, AsBefore, Converted, AsBefore},
      {"a 1.5 record is read as one 1.0 record and a tail", std::string(327, 'x'), {}, {}, {},
       100, AsBefore, Converted, AsBefore},
      {"a read-only Players.Qvx stops before anything is written", two, {}, std::string(20, 'p'),
       {"Players.Qvx"}, 5, AsBefore, AsBefore, AsBefore},
      {"a read-only leftover NewPlay.Qvx stops the creation", two, std::string(10, 'n'), {},
       {"NewPlay.Qvx"}, 5, AsBefore, AsBefore, AsBefore},
      {"a read-only Player.Qvx stops with the data whole in NewPlay.Qvx", two, {},
       std::string(20, 'p'), {"Player.Qvx"}, 5, Gone, Converted, AsBefore},
      {"no Players.Qvx, as after a complete run: nothing changes", {}, {}, std::string(20, 'p'),
       {}, 2, AsBefore, AsBefore, AsBefore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path node = dir / "Quor7";  // the converter spells it QUOR7
    fs::create_directory(node);
    const char* names[] = {"Players.Qvx", "NewPlay.Qvx", "Player.Qvx"};
    const Content before[] = {c.players, c.newPlay, c.player};
    for (int i = 0; i < 3; ++i) {
      if (before[i]) WriteBytes(node / names[i], *before[i]);
    }
    // The files are protected after they are filled, as filling them needs write access.
    for (const char* name : c.readOnly) MakeReadOnly(node / name);

    Ended run = ConvertNode(dir.path(), "player", 7);

    EXPECT_EQ(run.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(run.output, "");
    } else {
      EXPECT_TRUE(IsFailureMessage(run.output, c.status)) << run.output;
    }
    const After after[] = {c.playersAfter, c.newPlayAfter, c.playerAfter};
    for (int i = 0; i < 3; ++i) {
      // Converted dereferences the content of Players.Qvx, so a case that expects it must supply
      // that file. AsBefore on a missing file demands that the run did not create it.
      Content expected = after[i] == AsBefore ? before[i]
                         : after[i] == Gone   ? std::nullopt
                                              : Content(ExpectedPlayers(*c.players));
      EXPECT_EQ(Read(node / names[i]), expected) << names[i];
    }
  }
}

// A node number cut from 255 to 25, or a directory matched by the beginning of its name, would
// convert the wrong player file.
TEST(PlayerFileTest, OnlyTheNodesOwnDirectoryIsTouched) {
  TempDir dir;
  for (const char* node : {"QUOR25", "QUOR255", "Quor0"}) {
    fs::create_directory(dir / node);
    WriteBytes(dir / node / "Players.Qvx", OldPlayers(1));
  }
  const std::string players = OldPlayers(4);
  // Four records replace the one from the loop, so the result cannot be mistaken for the
  // conversion of a neighbour's file.
  WriteBytes(dir / "QUOR255" / "Players.Qvx", players);
  Ended run = ConvertNode(dir.path(), "player", 255);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadBytes(dir / "QUOR255" / "Player.Qvx"), ExpectedPlayers(players));
  EXPECT_EQ(ReadBytes(dir / "QUOR25" / "Players.Qvx"), OldPlayers(1));
  EXPECT_FALSE(fs::exists(dir / "QUOR25" / "Player.Qvx"));
  EXPECT_EQ(ReadBytes(dir / "Quor0" / "Players.Qvx"), OldPlayers(1));
}

}  // namespace
}  // namespace zelq
