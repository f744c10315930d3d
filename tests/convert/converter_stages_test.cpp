// The player and configuration converters on real files: which of their
// files ("Players.Qvx", "NewPlay.Qvx", "Player.Qvx"; "Quorvex.Cfg" and
// "NewCfg.Qvx" under the program's own directory) stand after a run or a
// stop, and what they hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/convert_node.hpp"
#include "testing/expected_records.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

// Resumed: what the leftover temporary file held.
enum class After { AsBefore, Gone, Converted, Resumed };

using Content = std::optional<std::string>;  // nullopt: no such file

// A missing file gives nullopt and an empty one an empty string, so the comparison tells a file
// that is gone from one that was cut to nothing.
Content Read(const fs::path& file) {
  return fs::exists(file) ? Content(ReadBytes(file)) : std::nullopt;
}

// One shape for both converters, so that one loop can test them. The order of the files matters:
// index 0 is the file to convert and index 1 the temporary one. The player converter's result goes
// to a third file, the configuration converter's back to index 0.
struct Converter {
  const char* name;
  std::vector<const char*> files;  // the old one first
  // Gives the expected result for the whole old content. Cases with a short tail pass it too, so
  // it has to accept a part of a record at the end.
  std::string (*converted)(std::string_view old);
};

const Converter kPlayers{"player", {"Players.Qvx", "NewPlay.Qvx", "Player.Qvx"}, ExpectedPlayers};
const Converter kConfigs{"config", {"Quorvex.Cfg", "NewCfg.Qvx"}, ExpectedConfigs};

// The lists before and after need one entry for each of the converter's files, three for the
// player and two for the configuration; the loops below index them by file without a check. A name
// in readOnly must have content in before, or there is no file to protect.
struct Case {
  const char* what;
  const Converter& converter;
  std::vector<Content> before;  // by the converter's files
  std::vector<const char*> readOnly;
  int status;
  std::vector<After> after;
};

// Each case gets a fresh directory and one run, then status, output and files are compared.
// Besides full runs and stops, some cases start from files that an interrupted run could have
// left, and some from files where the converter has to refuse rather than choose.
TEST(ConverterStagesTest, StagesStandAsTheRunOrItsStopLeavesThem) {
  using enum After;
  const std::string players = OldPlayers(2), configs = OldConfigs(2);
  const std::string newPlayers = ExpectedPlayers(players), newConfigs = ExpectedConfigs(configs);
  // Conversion leaves the first 777 bytes of a record at their offsets, so this cut is a whole 1.0
  // record. A leftover of 900 bytes of its conversion begins with the same bytes, and only its
  // length, short of one record of 1033, shows that it is incomplete.
  const std::string cleanConfig = newConfigs.substr(0, 777);
  const std::string converted777 = ExpectedConfigs(OldConfigs(777));
  std::string textSet = converted777;
  // Skips five whole records and 777 bytes, to the added text of the sixth. The new length 4 and
  // "Done" replace the length 7 and "Set ", so the file keeps its size. The literal is split
  // because D is a hex digit and would be taken into the escape.
  textSet.replace(5 * 1033 + 777, 5, "\x04" "Done");
  const Content none;
  // A missing file and an empty one are different cases: with neither the old nor the temporary
  // file the run ends with 2, while an empty old file is converted to an empty result with status
  // 0.
  const Case cases[] = {
      {"three records", kPlayers, {OldPlayers(3), none, none}, {}, 0, {Gone, Gone, Converted}},
      {"an empty file gives an empty Player.Qvx", kPlayers, {"", none, none}, {}, 0,
       {Gone, Gone, Converted}},
      {"an earlier Player.Qvx and a leftover NewPlay.Qvx are replaced", kPlayers,
       {players, std::string(1000, 'n'), std::string(5000, 'p')}, {}, 0, {Gone, Gone, Converted}},
      {"a short tail after two records: code 100, the old file untouched", kPlayers,
       {players + std::string(100, 't'), none, std::string(20, 'p')}, {}, 100,
       {AsBefore, Converted, AsBefore}},
      {"only a short tail", kPlayers, {players.substr(0, 324), none, none}, {}, 100,
       {AsBefore, Converted, AsBefore}},
      {"a 1.5 record is read as one 1.0 record and a tail", kPlayers,
       {std::string(327, 'x'), none, none}, {}, 100, {AsBefore, Converted, AsBefore}},
      {"a read-only Players.Qvx stops before anything is written", kPlayers,
       {players, none, std::string(20, 'p')}, {"Players.Qvx"}, 5, {AsBefore, AsBefore, AsBefore}},
      {"a read-only leftover NewPlay.Qvx stops the creation", kPlayers,
       {players, std::string(10, 'n'), none}, {"NewPlay.Qvx"}, 5, {AsBefore, AsBefore, AsBefore}},
      {"a read-only Player.Qvx stops with the data whole in NewPlay.Qvx", kPlayers,
       {players, none, std::string(20, 'p')}, {"Player.Qvx"}, 5, {Gone, Converted, AsBefore}},
      {"no Players.Qvx, as after a complete run: nothing changes", kPlayers,
       {none, none, std::string(20, 'p')}, {}, 2, {AsBefore, AsBefore, AsBefore}},
      {"NewPlay.Qvx beside no Players.Qvx is complete: it goes to Player.Qvx", kPlayers,
       {none, newPlayers, std::string(20, 'p')}, {}, 0, {AsBefore, Gone, Resumed}},
      {"... and so it does when Player.Qvx was cut on its way", kPlayers,
       {none, newPlayers, newPlayers.substr(0, 327)}, {}, 0, {AsBefore, Gone, Resumed}},
      {"NewPlay.Qvx of a part of a record beside no Players.Qvx is no stage: 5", kPlayers,
       {none, newPlayers.substr(0, 400), none}, {}, 5, {AsBefore, AsBefore, AsBefore}},

      {"three records", kConfigs, {OldConfigs(3), none}, {}, 0, {Converted, Gone}},
      {"an empty file stays empty", kConfigs, {"", none}, {}, 0, {Converted, Gone}},
      {"a leftover NewCfg.Qvx is cut and goes", kConfigs, {configs, std::string(5000, 'n')}, {}, 0,
       {Converted, Gone}},
      {"a short tail after two records: code 100, the old file untouched", kConfigs,
       {configs + std::string(100, 't'), none}, {}, 100, {AsBefore, Converted}},
      {"only a short tail", kConfigs, {configs.substr(0, 776), none}, {}, 100,
       {AsBefore, Converted}},
      {"a configuration in the 1.5 layout is passed over", kConfigs, {newConfigs, none}, {}, 0,
       {AsBefore, AsBefore}},
      {"a size that fits both layouts is taken for 1.0", kConfigs, {OldConfigs(1033), none}, {},
       0, {Converted, Gone}},
      // The size of 777 and 1,554 converted records fits both layouts too: the
      // text that the conversion adds tells.
      {"777 converted records are passed over", kConfigs, {converted777, none}, {}, 0,
       {AsBefore, AsBefore}},
      {"1,554 converted records are passed over", kConfigs,
       {ExpectedConfigs(OldConfigs(1554)), none}, {}, 0, {AsBefore, AsBefore}},
      {"777 converted records, one text set since: not guessed at, 5", kConfigs,
       {textSet, none}, {}, 5, {AsBefore, AsBefore}},
      {"777 converted records beside a leftover they do not begin: either may be the copy",
       kConfigs, {converted777, std::string(1033, 'n')}, {}, 5, {AsBefore, AsBefore}},
      {"NewCfg.Qvx beside no Quorvex.Cfg is complete: it goes to Quorvex.Cfg", kConfigs,
       {none, newConfigs}, {}, 0, {Resumed, Gone}},
      {"Quorvex.Cfg cut to nothing on its way back", kConfigs, {"", newConfigs}, {}, 0,
       {Resumed, Gone}},
      {"NewCfg.Qvx of a part of a record beside no Quorvex.Cfg is no stage: 5", kConfigs,
       {none, newConfigs.substr(0, 1500)}, {}, 5, {AsBefore, AsBefore}},
      {"Quorvex.Cfg cut after a record and a half", kConfigs, {newConfigs.substr(0, 1500),
       newConfigs}, {}, 0, {Resumed, Gone}},
      {"Quorvex.Cfg written back whole, NewCfg.Qvx not yet gone", kConfigs,
       {newConfigs, newConfigs}, {}, 0, {Resumed, Gone}},
      // A 1.0 record with clean text fields is the start of its own conversion.
      {"a leftover cut inside its first record is no complete copy", kConfigs,
       {cleanConfig, ExpectedConfigs(cleanConfig).substr(0, 900)}, {}, 0, {Converted, Gone}},
      {"a 1.5 configuration beside a leftover it does not begin: either may be the copy",
       kConfigs, {newConfigs, std::string(1033, 'n')}, {}, 5, {AsBefore, AsBefore}},
      {"a read-only old file stops before anything is written", kConfigs, {configs, none},
       {"Quorvex.Cfg"}, 5, {AsBefore, AsBefore}},
      {"a read-only leftover NewCfg.Qvx stops the creation", kConfigs,
       {configs, std::string(10, 'n')}, {"NewCfg.Qvx"}, 5, {AsBefore, AsBefore}},
      {"no configuration file", kConfigs, {none, none}, {}, 2, {AsBefore, AsBefore}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.converter.name) + ": " + c.what);
    TempDir dir;
    // The player cases that end with 0 also show that the converter finds a directory whose
    // capitals differ from its own spelling.
    const fs::path node = dir / "Quor7";  // the player converter spells it QUOR7
    fs::create_directory(node);
    const std::vector<const char*>& names = c.converter.files;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (c.before[i]) WriteBytes(node / names[i], *c.before[i]);
    }
    // Protection comes after the writes, which need the files writable.
    for (const char* name : c.readOnly) MakeReadOnly(node / name);

    Ended run = ConvertNode(dir.path(), c.converter.name, 7);

    EXPECT_EQ(run.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(run.output, "");
    } else {
      EXPECT_TRUE(IsFailureMessage(run.output, c.status)) << run.output;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      // AsBefore on a file that was missing demands that it is still missing. Resumed compares
      // with the temporary file's old content, whichever file is checked: Player.Qvx for the
      // player, Quorvex.Cfg for the configuration. Converted dereferences the old file's content,
      // so a case that expects it must supply one.
      Content expected = c.after[i] == AsBefore  ? c.before[i]
                         : c.after[i] == Gone    ? std::nullopt
                         : c.after[i] == Resumed ? c.before[1]
                                                 : Content(c.converter.converted(*c.before[0]));
      EXPECT_EQ(Read(node / names[i]), expected) << names[i];
    }
  }
}

// Both directories hold node 7, with two records in one file and three in the other. A converter
// that worked under the current directory would change theirs and leave ours as it was.
TEST(ConfigFileTest, WorksUnderTheProgramDirectoryWhateverTheCurrentOne) {
  TempDir program, current;
  fs::create_directory(program / "Quor7");
  fs::create_directory(current / "Quor7");
  const std::string ours = OldConfigs(2), theirs = OldConfigs(3);
  WriteBytes(program / "Quor7" / "Quorvex.Cfg", ours);
  WriteBytes(current / "Quor7" / "Quorvex.Cfg", theirs);

  Ended run = ConvertNode(program.path(), "config", 7, current.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadBytes(program / "Quor7" / "Quorvex.Cfg"), ExpectedConfigs(ours));
  EXPECT_EQ(ReadBytes(current / "Quor7" / "Quorvex.Cfg"), theirs);

  // A node that only the current directory has: path not found, nothing written.
  fs::create_directory(current / "Quor8");
  WriteBytes(current / "Quor8" / "Quorvex.Cfg", theirs);
  run = ConvertNode(program.path(), "config", 8, current.path());
  // Status 3 tells a missing node directory from a missing file in an existing one, which gives 2
  // in the table above.
  EXPECT_EQ(run.status, 3);
  EXPECT_TRUE(IsFailureMessage(run.output, 3)) << run.output;
  EXPECT_EQ(ReadBytes(current / "Quor8" / "Quorvex.Cfg"), theirs);
  EXPECT_FALSE(fs::exists(program / "Quor8"));
}

TEST(ConfigFileTest, ANodeWrittenInCapitalsIsConverted) {
  TempDir dir;
  fs::create_directory(dir / "QUOR7");
  const std::string old = OldConfigs(3);
  WriteBytes(dir / "QUOR7" / "QUORVEX.CFG", old);
  Ended run = ConvertNode(dir.path(), "config", 7);
  EXPECT_EQ(run.status, 0) << run.output;
  // The old entry is gone; the new file bears the name as the converter spells it.
  std::set<std::string> names;
  // The names come from the directory listing, because a lookup by name could succeed under either
  // spelling where the file system ignores case. The single expected name also shows that no
  // NewCfg.Qvx is left.
  for (const auto& entry : fs::directory_iterator(dir / "QUOR7"))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"Quorvex.Cfg"});
  EXPECT_EQ(ReadBytes(dir / "QUOR7" / "Quorvex.Cfg"), ExpectedConfigs(old));
}

// The name QUOR25 is the beginning of QUOR255, so a number cut short or a match by prefix would
// reach the wrong directory. The neighbours hold files that could be converted, so such a mistake
// would show.
TEST(PlayerFileTest, OnlyTheNodesOwnDirectoryIsTouched) {
  TempDir dir;
  for (const char* node : {"QUOR25", "QUOR255", "Quor0"}) {
    fs::create_directory(dir / node);
    WriteBytes(dir / node / "Players.Qvx", OldPlayers(1));
  }
  const std::string players = OldPlayers(4);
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
