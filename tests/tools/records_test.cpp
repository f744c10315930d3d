// zelq-records on files of the sample tree maker and on the files that the
// upgrade made of them: every field it prints is the field that was written,
// at its offset, with values computed here from the sample tree's rules and
// the layouts' offsets alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/expected_records.hpp"
#include "testing/game_tree.hpp"
#include "testing/temp_dir.hpp"
#include "tools/tool_runs.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

// One field as printed. The offset and value stay text, so a comparison also checks their form,
// such as the zeros that pad a hexadecimal number.
struct Shown {
  std::string offset, name, value;
  bool operator==(const Shown&) const = default;
};
using Record = std::vector<Shown>;

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of Shown;
// failed comparisons then print readable fields.
void PrintTo(const Shown& shown, std::ostream* out) {
  *out << shown.offset << " " << shown.name << " " << shown.value;
}

// Decimal, then hexadecimal padded to two digits a byte: Number(519, 2) is "519 (0x0207)". The
// buffer suits fields of up to four bytes, which need at most 23 characters and the closing zero;
// a full eight-byte value would be cut.
std::string Number(std::uint64_t value, int bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu (0x%0*llX)", static_cast<unsigned long long>(value),
                2 * bytes, static_cast<unsigned long long>(value));
  return text;
}

// Writes the text as it is, without the <XX> form, so it suits only printable text without '<'.
std::string Text(const std::string& text) {
  return "length " + std::to_string(text.size()) + " \"" + text + "\"";
}

// Starts over after 26 letters: Letters(28, 'a') is a to z and then "ab". A count of 0 gives an
// empty text.
std::string Letters(std::size_t count, char first) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>(first + i % 26));
  return text;
}

// The sample tree's configuration record r of node n, in the 1.0 layout; the
// 1.5 layout adds the preset text.
Record ConfigFields(unsigned n, unsigned r, bool converted) {
  // A text is a length byte and room for 255 characters, so the first two fields fill bytes 0 to
  // 511 and the numbers start at 512.
  Record fields = {
      {"0", "hostDir", Text("Host")},
      {"256", "secondText", Text("Node " + std::to_string(n) + " record " + std::to_string(r))},
  };
  // Two bytes each, so the offsets are 512, 514, 516 and 518 and the value wraps at 65536. Node
  // 200, record 1, k 3 gives 200007, stored as 3399.
  for (unsigned k = 0; k < 4; ++k)
    fields.push_back({std::to_string(512 + 2 * k), "number" + std::to_string(k + 1),
                      Number((1000 * n + 4 * r + k) % 65536, 2)});
  fields.push_back({"520", "byteValue", Number((n + r) % 256, 1)});
  // The length varies with node and record: node 0, record 0 has an empty text, node 200, record 1
  // one of 201 letters. The field ends at 521 + 256 = 777, the size of a 1.0 record.
  fields.push_back({"521", "thirdText", Text(Letters((n + r) % 256, 'a'))});
  // Follows where the 1.0 record ended; its 256 bytes bring the record to 1033.
  if (converted) fields.push_back({"777", "addedText", Text("Set Me!")});
  return fields;
}

// Player p of node n; from widenedNumber on the 1.5 layout lies one byte
// further and ends with the added byte.
Record PlayerFields(unsigned n, unsigned p, bool converted) {
  // widenedNumber at 61 grows from one byte to two, which moves what follows by one: long2 from 62
  // to 63, longText from 69 to 70.
  const unsigned shift = converted ? 1 : 0;
  Record fields = {
      {"0", "shortText", Text("Player " + std::to_string(p) + " of node " + std::to_string(n))}};
  for (unsigned k = 1; k <= 6; ++k)
    fields.push_back(
        {std::to_string(50 + k), "byte" + std::to_string(k), Number((n + p + k) % 256, 1)});
  // The node stands in the upper half and the player in the lower, so a mixed-up byte order or
  // record shows. long2 is the complement of the same number.
  const std::uint32_t long1 = 65536u * n + p;
  fields.push_back({"57", "long1", Number(long1, 4)});
  // The value still fits one byte after the conversion; only its width changes. Node 200, player 2
  // has 206, shown as 0xCE and then as 0x00CE.
  fields.push_back({"61", "widenedNumber", Number((n + 3 * p) % 256, converted ? 2 : 1)});
  fields.push_back({std::to_string(62 + shift), "long2", Number(0xFFFFFFFFu - long1, 4)});
  fields.push_back({std::to_string(66 + shift), "word1", Number((257 * p + n) % 65536, 2)});
  fields.push_back({std::to_string(68 + shift), "byte7", Number(7 * p % 256, 1)});
  fields.push_back({std::to_string(69 + shift), "longText", Text(Letters((n + p) % 256, 'A'))});
  // longText takes 256 bytes from 70, so the added byte is at 326 and the record is 327 bytes
  // long.
  if (converted) fields.push_back({"326", "addedByte", Number(0, 1)});
  return fields;
}

// Parse fills records and recordLines together, so the same index means the same record in both.
struct Listing {
  std::string heading;  // the first line
  std::vector<Record> records;
  std::vector<std::string> recordLines;
  std::string rest;  // lines that are neither
};

// The heading is taken first, whatever it says. Each later line opens a record, adds a field to
// the latest one, or goes to rest, so no line of the output is lost.
Listing Parse(const std::string& output) {
  static const std::regex field("^ +([0-9]+)  ([A-Za-z0-9]+) +(.*)$");
  static const std::regex record("^record [0-9]+ at byte [0-9]+$");
  Listing listing;
  std::istringstream lines(output);
  std::getline(lines, listing.heading);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, record)) {
      listing.records.emplace_back();
      // A line shaped like a field before the first record has nowhere to go and is kept in rest;
      // back() needs a record to exist.
      listing.recordLines.push_back(line);
    } else if (!listing.records.empty() && std::regex_match(line, match, field)) {
      listing.records.back().push_back({match[1], match[2], match[3]});
    } else {
      listing.rest += line + "\n";
    }
  }
  return listing;
}

// `size` is the layout's record size, from which the printed positions follow: record 2 of 325
// bytes is at byte 650. The count is asserted first because the loop indexes the listing by the
// expected records.
void ExpectRecords(const Listing& listing, const std::vector<Record>& expected, std::size_t size) {
  ASSERT_EQ(listing.records.size(), expected.size()) << listing.rest;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(listing.recordLines[k],
              "record " + std::to_string(k) + " at byte " + std::to_string(k * size));
    EXPECT_EQ(listing.records[k], expected[k]) << "record " << k;
  }
  // Anything unexpected, even a blank line between records, ends up in rest and fails here.
  EXPECT_EQ(listing.rest, "");
}

// The nodes are chosen for their values: 0 gives empty texts and zeros, and 200 makes the
// configuration numbers wrap at 65536. Configurations are named relative to the directory and
// players by a full path, so the players' heading is only searched for its end.
TEST(RecordsTest, SampleFilesShowTheFieldsThatWereWritten) {
  TempDir tree;
  ASSERT_TRUE(
      MakeSampleTree(tree.path(), {"--nodes", "0,5,200", "--configs", "2", "--players", "3"}));
  for (unsigned n : {0u, 5u, 200u}) {
    SCOPED_TRACE(n);
    const std::string dir = "quor" + std::to_string(n);  // any case reaches the file
    Ended configs = RunRecords(tree.path(), {dir + "/QUORVEX.CFG"});
    EXPECT_EQ(configs.status, 0);
    Listing listing = Parse(configs.output);
    EXPECT_EQ(listing.heading,
              dir + "/QUORVEX.CFG: 1.0 configuration records of 777 bytes, 2 of them");
    ExpectRecords(listing, {ConfigFields(n, 0, false), ConfigFields(n, 1, false)}, 777);

    Ended players =
        RunRecords(tree.path(), {(tree / ("Quor" + std::to_string(n)) / "Players.Qvx").string()});
    EXPECT_EQ(players.status, 0);
    listing = Parse(players.output);
    EXPECT_NE(listing.heading.find(": 1.0 player records of 325 bytes, 3 of them"),
              std::string::npos);
    ExpectRecords(listing,
                  {PlayerFields(n, 0, false), PlayerFields(n, 1, false), PlayerFields(n, 2, false)},
                  325);
  }
}

// The configuration file keeps its name, so its size has to tell the version: 2066 bytes are two
// records of 1033 and no multiple of 777. The players are now in Player.Qvx.
TEST(RecordsTest, ConvertedFilesShowTheFieldsOfTheNewLayouts) {
  TempDir tree;
  ASSERT_TRUE(
      MakeSampleTree(tree.path(), {"--nodes", "3,130", "--configs", "2", "--players", "2"}));
  ASSERT_EQ(RunUpgradeFrom(tree.path(), tree.path()).status, 0);
  for (unsigned n : {3u, 130u}) {
    SCOPED_TRACE(n);
    const std::string dir = "Quor" + std::to_string(n);
    Ended configs =
        RunRecords(tree.path(), {dir + "\\Quorvex.Cfg"});  // the same name, now 1.5 by its size
    EXPECT_EQ(configs.status, 0);
    Listing listing = Parse(configs.output);
    // The heading repeats the name as given, backslash included.
    EXPECT_EQ(listing.heading,
              dir + "\\Quorvex.Cfg: 1.5 configuration records of 1033 bytes, 2 of them");
    ExpectRecords(listing, {ConfigFields(n, 0, true), ConfigFields(n, 1, true)}, 1033);

    Ended players = RunRecords(tree.path(), {dir + "/Player.Qvx"});
    EXPECT_EQ(players.status, 0);
    listing = Parse(players.output);
    EXPECT_EQ(listing.heading, dir + "/Player.Qvx: 1.5 player records of 327 bytes, 2 of them");
    ExpectRecords(listing, {PlayerFields(n, 0, true), PlayerFields(n, 1, true)}, 327);
  }
}

// Bytes outside 0x20 to 0x7E, and '<', are shown as <XX>; a length byte
// beyond the capacity is told and the text cut to the capacity.
std::string Escaped(std::string_view bytes) {
  // Unsigned, because a byte such as 0x80 as a negative char would print more than two digits. The
  // bytes 'a', '<' and 0x80 become a<3C><80>; with '<' itself escaped, a shown <XX> always stands
  // for a byte.
  std::string text;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c <= 0x7E && c != '<') {
      text.push_back(static_cast<char>(c));
    } else {
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      text += hex;
    }
  }
  return text;
}

// Takes the expected texts straight from the bytes of the old records, since here the lengths and
// characters are not the regular ones of the sample tree.
TEST(RecordsTest, DamagedLengthsUnprintableBytesAndAShortTail) {
  TempDir dir;
  // Record 3 of these claims 51 characters in a field of 50.
  const std::string old = OldPlayers(4);
  WriteBytes(dir / "players.bak", old + "tail");
  Ended run = RunRecords(dir.path(), {"--layout", "player-1.0", "players.bak"});
  EXPECT_EQ(run.status, 1);  // not every byte belongs to a record
  Listing listing = Parse(run.output);
  EXPECT_EQ(listing.heading,
            "players.bak: 1.0 player records of 325 bytes, 4 of them, and a short tail of 4 bytes");
  ASSERT_EQ(listing.records.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const std::string_view record = std::string_view(old).substr(k * 325, 325);
    const std::size_t length = static_cast<unsigned char>(record[0]);
    std::string expected = "length " + std::to_string(length);
    // The printed length is the byte as stored, while the text stops at the field's capacity: 51
    // shows as "length 51 (cut to 50)" and 50 characters.
    if (length > 50) expected += " (cut to 50)";
    expected += " \"" + Escaped(record.substr(1, std::min<std::size_t>(length, 50))) + "\"";
    EXPECT_EQ(listing.records[k].front(), (Shown{"0", "shortText", expected}));
    // This field has room for 255 characters, the most a length byte can claim, and 70 + 255 is
    // the record's end at 325. So it is never cut.
    const std::size_t longLength = static_cast<unsigned char>(record[69]);
    EXPECT_EQ(listing.records[k].back(),
              (Shown{"69", "longText",
                     "length " + std::to_string(longLength) + " \"" +
                         Escaped(record.substr(70, longLength)) + "\""}));
  }
  // Makes sure that the data still holds the damaged length that this test is about.
  EXPECT_EQ(static_cast<unsigned char>(old[3 * 325]), 51);
  // Four records of 325 bytes end at 1300, where the tail begins.
  EXPECT_EQ(listing.rest, "a short tail of 4 bytes at byte 1300: no whole record\n");
}

// A layout given by option wins, then a known name, then the size. So players.qvx of 327 bytes is
// read as 1.0 although its size fits 1.5, and data.bin of 650 bytes is two 1.0 players.
// Quorvex.Cfg is a name of both versions, so there the size decides, and for 777 * 1033 bytes,
// which fits both, the content.
TEST(RecordsTest, TheLayoutFollowsTheNameTheSizeOrTheOption) {
  struct Case {
    const char* name;
    std::size_t size;
    std::vector<std::string> options;
    const char* title;  // null: no layout can be chosen
  } const cases[] = {
      {"Quorvex.Cfg", 777 * 2, {}, "1.0 configuration"},
      {"QUORVEX.CFG", 1033 * 2, {}, "1.5 configuration"},
      {"Quorvex.Cfg", 0, {}, "1.0 configuration"},
      {"Quorvex.Cfg", 777 * 1033, {}, "1.0 configuration"},  // without the added text
      {"NewCfg.Qvx", 777, {}, "1.5 configuration"},
      {"players.qvx", 327, {}, "1.0 player"},
      {"Player.Qvx", 325, {}, "1.5 player"},
      {"NEWPLAY.QVX", 654, {}, "1.5 player"},
      {"data.bin", 650, {}, "1.0 player"},
      {"data.bin", 1033, {}, "1.5 configuration"},
      {"data.bin", 10, {}, nullptr},
      {"data.bin", 0, {}, nullptr},
      {"Players.Qvx", 654, {"--layout", "player-1.5"}, "1.5 player"},
      {"data.bin", 10, {"--layout", "config-1.0"}, "1.0 configuration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.size));
    TempDir dir;
    // Filled with 0x01, the file cannot hold the text that the conversion adds, so the size that
    // fits both layouts is taken for 1.0.
    WriteBytes(dir / c.name, std::string(c.size, '\x01'));
    std::vector<std::string> arguments = c.options;
    arguments.push_back(c.name);
    Ended run = RunRecords(dir.path(), arguments);
    if (c.title == nullptr) {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.output, "");
    } else {
      // Only the start of the heading is checked, not the status, as some sizes leave a tail: 327
      // bytes read in records of 325 leave 2.
      EXPECT_TRUE(run.output.starts_with(std::string(c.name) + ": " + c.title + " records of "))
          << run.output.substr(0, 80);
    }
  }
}

// A size that fits both layouts: the text the conversion adds tells, as it
// tells the upgrade.
TEST(RecordsTest, AConfigurationOfEitherSizeIsShownAsTheUpgradeReadsIt) {
  // 777 converted records are 777 * 1033 bytes, which is also 1033 records of 777.
  TempDir dir;
  std::string converted = ExpectedConfigs(OldConfigs(777));
  WriteBytes(dir / "Quorvex.Cfg", converted);
  EXPECT_TRUE(RunRecords(dir.path(), {"Quorvex.Cfg"})
                  .output.starts_with("Quorvex.Cfg: 1.5 configuration records of 1033 bytes"));
  // Byte 777 is the length byte of the first record's added text, 7 for "Set Me!". Once it
  // differs, the content no longer settles the layout, and the tool asks for --layout instead of
  // choosing.
  converted[777] = '\x04';  // one record's text set since
  WriteBytes(dir / "Quorvex.Cfg", converted);
  Ended run = RunWithErrors({ZELQ_RECORDS_BINARY, "Quorvex.Cfg"}, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("say which with --layout"), std::string::npos) << run.output;
}

// An empty file with a known name is no error: its name gives the layout and it shows 0 records. A
// file that cannot be opened gives 1, a missing FILE or unknown layout 2.
TEST(RecordsTest, UsageErrorsAndUnreadableFiles) {
  TempDir dir;
  WriteBytes(dir / "Players.Qvx", "");
  MakeReadOnly(dir / "Players.Qvx");  // only read: a read-only file shows
  EXPECT_EQ(RunRecords(dir.path(), {"Players.Qvx"}).status, 0);
  EXPECT_EQ(RunRecords(dir.path(), {"Missing.Qvx"}).status, 1);
  EXPECT_EQ(RunRecords(dir.path(), {"NoDir/Player.Qvx"}).status, 1);
  EXPECT_EQ(RunRecords(dir.path(), {}).status, 2);
  EXPECT_EQ(RunRecords(dir.path(), {"--layout", "player-2.0", "Players.Qvx"}).status, 2);
  // Several files as cat takes them: the ones that can be read are shown.
  Ended several = RunRecords(dir.path(), {"Player.Qvx", "Players.Qvx"});
  EXPECT_EQ(several.status, 1);
  // Compared whole, so the complaint about the missing file must not appear in this output.
  EXPECT_EQ(several.output, "Players.Qvx: 1.0 player records of 325 bytes, 0 of them\n");
}

// "-" is standard input, as cat reads it: the same records as from the file,
// the layout chosen by the size alone, a large file through a pipe whole,
// and nothing the second time.
TEST(RecordsTest, ReadsStandardInputForADash) {
  // 500 players are 162500 bytes, a multiple of 325 but not of 327, 777 or 1033, so the size alone
  // leads to the 1.0 player layout.
  TempDir tree;
  ASSERT_TRUE(MakeSampleTree(tree.path(), {"--nodes", "0", "--players", "500"}));
  const std::string players = ReadBytes(tree / "Quor0/Players.Qvx");
  // More than twice the 65536 bytes that a Linux pipe holds by default, so a single read cannot
  // take in everything.
  ASSERT_GT(players.size(), 65536u * 2);
  Answer file = RunApart({ZELQ_RECORDS_BINARY, "Quor0/Players.Qvx"}, tree.path());
  Answer piped = RunApart({ZELQ_RECORDS_BINARY, "-"}, tree.path(), players);
  EXPECT_EQ(piped.status, 0) << piped.errors;
  ASSERT_TRUE(file.output.starts_with("Quor0/Players.Qvx: ")) << file.output;
  // 19 is the length of "Quor0/Players.Qvx: "; after the name the two outputs must be the same.
  EXPECT_EQ(piped.output, "(standard input): " + file.output.substr(19));
  // The first "-" uses up the input and the second finds it empty. The layout is given because an
  // empty input has no size to choose by.
  Answer twice =
      RunApart({ZELQ_RECORDS_BINARY, "--layout=player-1.0", "-", "-"}, tree.path(), players);
  EXPECT_EQ(twice.status, 0) << twice.errors;
  EXPECT_TRUE(
      twice.output.ends_with("\n\n(standard input): 1.0 player records of 325 bytes, 0 of them\n"));
  // One byte more and the size fits no layout; without a file name to go by, that is status 2 and
  // no listing with a tail.
  Answer tail = RunApart({ZELQ_RECORDS_BINARY, "-"}, tree.path(), players + "x");
  EXPECT_EQ(tail.status, 2);
  EXPECT_EQ(tail.errors,
            "zelq-records: (standard input): its name is none of the upgrade's and its size fits "
            "no layout; say which with --layout\n");
}

}  // namespace
}  // namespace zelq
