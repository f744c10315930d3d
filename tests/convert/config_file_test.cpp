// The configuration converter on real files, under the program's own
// directory: which of "Quorvex.Cfg" and "NewCfg.Qvx" stand after a run or a
// stop, and what they hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "testing/convert_node.hpp"
#include "testing/expected_records.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

enum class After { AsBefore, Gone, Converted };

using Content = std::optional<std::string>;  // nullopt: no such file

Content Read(const fs::path& file) {
  return fs::exists(file) ? Content(ReadBytes(file)) : std::nullopt;
}

struct Case {
  const char* what;
  Content config, newCfg;  // before the run
  bool readOnlyConfig, readOnlyNewCfg;
  int status;
  After configAfter, newCfgAfter;
};

// The converted records go to NewCfg.Qvx first, and the result stands under the old name only at
// the end. A stop at a short tail thus leaves both files: the old one whole, the new one with what
// was converted.
TEST(ConfigFileTest, StagesStandAsTheRunOrItsStopLeavesThem) {
  using enum After;
  const std::string two = OldConfigs(2);
  // A 1.0 record takes 777 bytes. A file of 1033 is thus read as one record and 256 bytes more,
  // too few for a second, and ends with 100 like the other short tails.
  const Case cases[] = {
      {"three records", OldConfigs(3), {}, false, false, 0, Converted, Gone},
      {"an empty file stays empty", "", {}, false, false, 0, Converted, Gone},
      {"a leftover NewCfg.Qvx is cut and goes", two, std::string(5000, 'n'), false, false, 0,
       Converted, Gone},
      {"a short tail after two records: code 100, the old file untouched",
       two + std::string(100, 't'), {}, false, false, 100, AsBefore, Converted},
      {"only a short tail", two.substr(0, 776), {}, false, false, 100, AsBefore, Converted},
      {"a 1.5 record is read as one 1.0 record and a tail", std::string(1033, 'x'), {}, false,
       false, 100, AsBefore, Converted},
      {"a read-only old file stops before anything is written", two, {}, true, false, 5,
       AsBefore, AsBefore},
      {"a read-only leftover NewCfg.Qvx stops the creation", two, std::string(10, 'n'), false,
       true, 5, AsBefore, AsBefore},
      {"no configuration file", {}, {}, false, false, 2, AsBefore, AsBefore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A directory of its own for each case, as a stop can leave both files behind and some of them
    // are read-only.
    TempDir dir;
    const fs::path node = dir / "Quor7";
    const fs::path config = node / "Quorvex.Cfg", newCfg = node / "NewCfg.Qvx";
    fs::create_directory(node);
    if (c.config) WriteBytes(config, *c.config);
    if (c.newCfg) WriteBytes(newCfg, *c.newCfg);
    if (c.readOnlyConfig) MakeReadOnly(config);
    if (c.readOnlyNewCfg) MakeReadOnly(newCfg);

    Ended run = ConvertNode(dir.path(), "config", 7);

    EXPECT_EQ(run.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(run.output, "");
    } else {
      EXPECT_TRUE(IsFailureMessage(run.output, c.status)) << run.output;
    }
    // Converted is worked out from the old configuration for both files, so a case without one
    // must not expect it: the empty optional would be dereferenced.
    auto expected = [&](After after, const Content& before) {
      return after == AsBefore ? before
             : after == Gone   ? std::nullopt
                               : Content(ExpectedConfigs(*c.config));
    };
    EXPECT_EQ(Read(config), expected(c.configAfter, c.config));
    EXPECT_EQ(Read(newCfg), expected(c.newCfgAfter, c.newCfg));
  }
}

TEST(ConfigFileTest, WorksUnderTheProgramDirectoryWhateverTheCurrentOne) {
  TempDir program, current;
  fs::create_directory(program / "Quor7");
  fs::create_directory(current / "Quor7");
  // Two records against three: a run that took the wrong directory, or read one and wrote into the
  // other, would show in the sizes. The file below the current directory has to stay byte for
  // byte.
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
  // Node 8 stands below the current directory alone. Its missing directory gives 3, where a
  // missing file in a directory that is there gives 2, and the converter must not make the
  // directory.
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
  // The names are listed and not asked for one by one: where the host tells capitals from small
  // letters, an old QUORVEX.CFG left beside the new file would show as a second name, and so would
  // a NewCfg.Qvx that did not go.
  for (const auto& entry : fs::directory_iterator(dir / "QUOR7"))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"Quorvex.Cfg"});
  EXPECT_EQ(ReadBytes(dir / "QUOR7" / "Quorvex.Cfg"), ExpectedConfigs(old));
}

}  // namespace
}  // namespace zelq
