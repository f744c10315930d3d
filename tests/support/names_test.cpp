// DOS names on the host: both separators, case not told apart, drives, and
// no file ever reached under a name cut short.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <random>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "support/fileio.hpp"
#include "support/host/files.hpp"
#include "support/paths.hpp"
#include "testing/failure_message.hpp"
#include "testing/process.hpp"
#include "testing/step.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using testing::InDirectory;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Gives the first line of the file, or "<failed>" if a failure is pending once the file is closed.
// The code is taken here, so a failed read does not leak into the next check of the test.
std::string ReadText(const std::string& name) {
  TextFile file = MakeTextFile(name);
  OpenExisting(file);
  std::string line = ReadLine(file);
  CloseFile(file);
  return TakeFailureCode() == 0 ? line : "<failed>";
}

TEST(NamesTest, EverySpellingReachesTheOneEntry) {
  TempDir dir;
  InDirectory in(dir.path());
  fs::create_directory(dir / "QUOR7");
  WriteBytes(dir / "QUOR7" / "QUORVEX.CFG", "config");
  for (const char* name : {"Quor7\\Quorvex.cfg", "QUOR7\\Quorvex.Cfg", "quor7/quorvex.cfg",
                           "QUOR7/QUORVEX.CFG", "Quor7\\\\Quorvex.cfg"}) {
    EXPECT_TRUE(FileExists<testing::kTested>(name)) << name;
    EXPECT_EQ(ReadText(name), "config") << name;
  }
  EXPECT_FALSE(FileExists<testing::kTested>("Quor7\\Quorvex.cf"));
  EXPECT_FALSE(FileExists<testing::kTested>("Quor7\\Quorvex.cfg "));  // only letter case is not told apart
}

TEST(NamesTest, EntriesDifferingOnlyInCaseGiveTheFirstInByteOrder) {
  TempDir dir;
  InDirectory in(dir.path());
  fs::create_directory(dir / "quor7");
  fs::create_directory(dir / "QUOR7");
  WriteBytes(dir / "quor7" / "a.txt", "lower");
  WriteBytes(dir / "QUOR7" / "a.txt", "upper");
  WriteBytes(dir / "QUOR7" / "b.txt", "small b");
  WriteBytes(dir / "QUOR7" / "B.TXT", "capital B");
  // Capitals sort before small letters in bytes ('Q' is 0x51, 'q' is 0x71), so QUOR7 wins even
  // though quor7 is spelled exactly as asked. An exact match gets no preference, in directories
  // or, as b.txt shows below, in files.
  EXPECT_EQ(ReadText("quor7\\A.TXT"), "upper");
  EXPECT_EQ(ReadText("Quor7\\a.txt"), "upper");
  EXPECT_EQ(ReadText("QUOR7\\b.txt"), "capital B");
}

std::string CaseSwapped(std::string name) {
  for (char& c : name)
    c = c >= 'a' && c <= 'z' ? char(c - 0x20) : c >= 'A' && c <= 'Z' ? char(c + 0x20) : c;
  return name;
}

// A directory of `count` empty files named `prefix` and a number.
fs::path CrowdedDirectory(const fs::path& at, const std::string& prefix, int count) {
  fs::create_directory(at);
  for (int k = 0; k < count; ++k) WriteBytes(at / (prefix + std::to_string(k)), "");
  return at;
}

// A crowded directory's listing, kept from look-up to look-up, answers as a
// fresh reading would while others add case twins and take most entries
// away. The names hold the bytes that lie between the capitals and the small
// letters and above them, so that an entry's place among the names in
// capitals is not its place as spelt, and names that begin alike. So many
// entries that most are kept without their names; two of them have
// capitals of one FNV-1a hash.
TEST(NamesTest, ACrowdedListingAnswersAsAFreshOneThroughChanges) {
  TempDir dir;
  InDirectory in(dir.path());
  const fs::path quor = CrowdedDirectory(dir / "QUOR7", "f", 12000);
  const std::vector<std::string> names = {"a_",  "A[", "b`", "Z^",     "_q", "\xe4z", "\xc4Z",
                                          "ab",  "AB~", "abc", "ab.qvx", "Q", "q_q",    "[Q]"};
  for (const std::string& name : names) WriteBytes(quor / name, name);
  WriteBytes(quor / "an64z", "an64z");
  WriteBytes(quor / "ARIHE", "ARIHE");
  auto expectEach = [&](const char* when) {
    for (const std::string& name : names) {
      EXPECT_EQ(ReadText("Quor7\\" + CaseSwapped(name)), name) << when;
      EXPECT_FALSE(FileExists<testing::kTested>("Quor7\\" + name + "x")) << when;
    }
  };
  expectEach("as read");
  EXPECT_EQ(ReadText("Quor7\\arihe"), "ARIHE");
  EXPECT_EQ(ReadText("Quor7\\AN64Z"), "an64z");
  // Twins made by others: the first in byte order is read, and none changed.
  for (const char* twin : {"A_", "a[", "Ab", "q"})
    WriteBytes(quor / twin, std::string("twin ") + twin);
  EXPECT_EQ(ReadText("Quor7\\a_"), "twin A_");
  EXPECT_EQ(ReadText("Quor7\\A["), "A[");
  EXPECT_EQ(ReadText("Quor7\\ab"), "twin Ab");
  EXPECT_EQ(ReadText("Quor7\\Q"), "Q");
  RecordFile file = MakeRecordFile("Quor7\\AB");
  CreateNew(file, 1);
  EXPECT_EQ(TakeFailureCode(), 5);
  for (const char* twin : {"A_", "a[", "Ab", "q"}) fs::remove(quor / twin);
  expectEach("twins gone");
  // Most entries go, and one comes back in another spelling.
  for (int k = 0; k < 11900; ++k) fs::remove(quor / ("f" + std::to_string(k)));
  WriteBytes(quor / "F17", "back");
  fs::remove(quor / "ARIHE");
  EXPECT_EQ(ReadText("Quor7\\f17"), "back");
  EXPECT_FALSE(FileExists<testing::kTested>("Quor7\\Arihe"));
  EXPECT_EQ(ReadText("Quor7\\An64z"), "an64z");
  expectEach("most gone");
  EXPECT_FALSE(FileExists<testing::kTested>("Quor7\\F16"));
  EXPECT_TRUE(FileExists<testing::kTested>("Quor7\\F11999"));
}

// Others create, erase and rename entries of a crowded directory at random,
// names of few letters in any case, so that twins come and go, numbers kept
// without names are met and groups shift: after each change every look-up
// answers as a fresh reading of the directory would, the first twin in byte
// order read.
TEST(NamesTest, ACrowdedListingAnswersAsAFreshOneUnderRandomChanges) {
  TempDir dir;
  InDirectory in(dir.path());
  const fs::path quor = CrowdedDirectory(dir / "QUOR7", "filler", 6000);
  std::mt19937 random(7);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  auto randomName = [&] {
    std::string name = std::string(1, "abc"[pick(3)]) + "bc"[pick(2)] + ".q";
    for (char& c : name) c = pick(2) ? char(std::toupper(static_cast<unsigned char>(c))) : c;
    return name;
  };
  auto fold = [](std::string name) {
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
  };
  std::set<std::string> present;  // the directory's names other than the filler
  for (int round = 0; round < 400; ++round) {
    const std::string name = randomName();
    const std::size_t change = pick(3);
    if (change == 0 || present.empty()) {
      WriteBytes(quor / name, name);
      present.insert(name);
    } else {
      auto at = present.begin();
      std::advance(at, static_cast<std::ptrdiff_t>(pick(present.size())));
      const std::string from = *at;
      present.erase(at);
      if (change == 1) {
        fs::remove(quor / from);
      } else {
        fs::rename(quor / from, quor / name);  // over an entry of that name, if one stands
        WriteBytes(quor / name, name);
        present.insert(name);
      }
    }
    const std::string sought = randomName();
    std::string expected;
    for (const std::string& entry : present)
      if (fold(entry) == fold(sought) && (expected.empty() || entry < expected)) expected = entry;
    ASSERT_EQ(FileExists<testing::kTested>("Quor7\\" + sought), !expected.empty())
        << "round " << round << ", " << sought;
    ASSERT_EQ(ReadText("Quor7\\" + sought), expected.empty() ? "<failed>" : expected)
        << "round " << round << ", " << sought;
  }
}

// Which twin a change means cannot be told: creating, cutting or erasing
// either is refused with 5.
TEST(NamesTest, CaseTwinsAreNeverChanged) {
  TempDir dir;
  InDirectory in(dir.path());
  fs::create_directory(dir / "QUOR7");
  WriteBytes(dir / "QUOR7" / "b.txt", "small b");
  WriteBytes(dir / "QUOR7" / "B.TXT", "capital B");
  RecordFile file = MakeRecordFile("Quor7\\B.txt");
  CreateNew(file, 1);
  EXPECT_EQ(TakeFailureCode(), 5);
  EraseFile(file);
  EXPECT_EQ(TakeFailureCode(), 5);
  EraseIfPresent(file);
  EXPECT_EQ(TakeFailureCode(), 5);
  CheckChangeable({"Quor7\\c.txt", "quor7\\b.TXT"});
  EXPECT_EQ(TakeFailureCode(), 5);
  host::RefusedEntry refused;
  ASSERT_EQ(host::RefusedEntryAt("Quor7\\b.txt", refused), 5);
  EXPECT_EQ(refused.why, host::RefusedEntry::Why::Twins);
  const std::string at = fs::canonical(dir / "QUOR7").string();
  EXPECT_EQ(refused.paths, (std::vector<std::string>{at + "/B.TXT", at + "/b.txt"}));
  EXPECT_EQ(ReadBytes(dir / "QUOR7" / "b.txt"), "small b");
  EXPECT_EQ(ReadBytes(dir / "QUOR7" / "B.TXT"), "capital B");
  // A name with one entry, or none, may change.
  CheckChangeable({"Quor7\\c.txt"});
  EXPECT_EQ(TakeFailureCode(), 0);
  EXPECT_EQ(host::RefusedEntryAt("Quor8\\b.txt", refused), 0);
}

TEST(NamesTest, ANewFileIsNamedAsComposedUnlessAnEntryMatches) {
  TempDir dir;
  InDirectory in(dir.path());
  fs::create_directory(dir / "QUOR7");
  WriteBytes(dir / "QUOR7" / "PLAYER.QVX", "old content");
  for (const char* name : {"Quor7\\NewPlay.Qvx", "QUOR7\\Player.Qvx"}) {
    RecordFile file = MakeRecordFile(name);
    CreateNew(file, 1);
    CloseFile(file);
    EXPECT_EQ(TakeFailureCode(), 0);
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "QUOR7"))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"NewPlay.Qvx", "PLAYER.QVX"}));
  EXPECT_EQ(ReadBytes(dir / "QUOR7" / "PLAYER.QVX"), "");
  // The program's own creations and deletions are seen at once.
  EXPECT_TRUE(FileExists<testing::kTested>("quor7\\newplay.qvx"));
  DeleteIfPresent<testing::kTested>("QUOR7\\NEWPLAY.QVX");
  EXPECT_FALSE(FileExists<testing::kTested>("quor7\\newplay.qvx"));
}

TEST(NamesTest, ANameOver255CharactersDesignatesNoFile) {
  TempDir dir;
  InDirectory in(dir.path());
  fs::create_directory(dir / "D");
  const std::string fits = "D\\" + std::string(249, 'n') + ".TXT";  // 255
  const std::string over = "D\\" + std::string(250, 'n') + ".TXT";  // 256
  WriteBytes(dir / "D" / (std::string(249, 'n') + ".TXT"), "fits");
  EXPECT_TRUE(FileExists<testing::kTested>(fits));
  EXPECT_EQ(ReadText(fits), "fits");
  EXPECT_FALSE(FileExists<testing::kTested>(over));
  RecordFile file = MakeRecordFile(over);
  CreateNew(file, 1);
  EXPECT_EQ(TakeFailureCode(), 3);
  EraseFile(file);
  EXPECT_EQ(TakeFailureCode(), 3);
  OpenExisting(file, 1);
  EXPECT_EQ(TakeFailureCode(), 3);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "D"), fs::directory_iterator()), 1);
}

TEST(NamesTest, ANameWithANulByteIsNeverCutThere) {
  TempDir dir;
  InDirectory in(dir.path());
  // The explicit length keeps the bytes after the NUL, which a plain literal would lose. Handed to
  // the host as a C string, the name would create "AB".
  RecordFile file = MakeRecordFile(std::string("AB\0CD", 5));
  CreateNew(file, 1);
  EXPECT_EQ(TakeFailureCode(), 3);
  EXPECT_FALSE(fs::exists(dir / "AB"));
}

// The probe program, copied to `where`, runs its operations from `cwd`.
testing::Ended Probe(const fs::path& where, const fs::path& cwd,
                     std::vector<std::string> operations) {
  // The program directory follows from where the executable lies, so the probe is copied into the
  // tree under test instead of being run from its build directory.
  fs::create_directories(where);
  fs::copy_file(ZELQ_FILE_PROBE, where / "zelq-probe", fs::copy_options::overwrite_existing);
  // The program's own path goes first, as RunProgram takes the program and its arguments in one
  // list.
  operations.insert(operations.begin(), (where / "zelq-probe").string());
  return testing::RunProgram(operations, cwd.string());
}

TEST(NamesTest, InsideADriveTreeTheDrivesAreItsDirectories) {
  TempDir dir;
  const fs::path c = dir / "drive_c", game = c / "DOORS" / "Game";
  fs::create_directories(game);
  fs::create_directories(dir / "Drive_D" / "BBS");
  WriteBytes(game / "ON_C.TXT", "c");
  WriteBytes(dir / "Drive_D" / "BBS" / "ON_D.TXT", "d");
  // The drives are found as drive_c and Drive_D, whatever their case. A name without a drive
  // belongs to C:, and "d:bbs/on_d.txt" without a leading separator is found from the top of D:.
  // E: has no directory, so the test for a file there gives 0 and the creation, placed last, ends
  // the run with code 3.
  auto run = Probe(game, game,
                   {"programdir", "exists", "C:\\DOORS\\GAME\\on_c.txt", "exists",
                    "\\doors\\game\\ON_C.TXT", "exists", "on_c.txt", "exists",
                    "D:\\BBS\\ON_D.TXT", "exists", "d:bbs/on_d.txt", "exists", "E:\\X.TXT",
                    "exists", "Z:" + (game / "ON_C.TXT").string(), "create", "E:\\X.TXT", "x"});
  // The output is compared up to the failure message, which begins with "Runtime": the program
  // directory, then one digit for each existence test.
  EXPECT_EQ(run.output.substr(0, run.output.find("Runtime")),
            "C:\\DOORS\\Game\\\n1\n1\n1\n1\n1\n0\n1\n");
  EXPECT_EQ(testing::FailureCode(run.output), 3) << run.output;
  EXPECT_EQ(run.status, 3);
}

TEST(NamesTest, OutsideADriveTreeOnlyZExists) {
  TempDir dir;
  const fs::path game = dir / "Srv" / "game";
  fs::create_directories(game);
  WriteBytes(game / "F.TXT", "f");
  // ProgramDir answers with backslashes, so the expected text needs them too; the host path with
  // slashes is tried separately below.
  std::string dos = "Z:" + game.string();
  std::replace(dos.begin(), dos.end(), '/', '\\');
  auto run = Probe(game, game,
                   {"programdir", "exists", dos + "\\f.txt", "exists", game.string() + "/F.TXT",
                    "exists", "C:\\F.TXT", "erase", "C:\\F.TXT"});
  EXPECT_EQ(run.output.substr(0, run.output.find("Runtime")), dos + "\\\n1\n1\n0\n");
  EXPECT_EQ(run.status, 3);
  // C: must not fall back to the current directory, where the erase would have found this very
  // file.
  EXPECT_TRUE(fs::exists(game / "F.TXT"));
}

}  // namespace
}  // namespace zelq

namespace zelq {
namespace {

// The program remembers directory contents between lookups; what others
// change meanwhile must be seen all the same, however soon it happens.
TEST(NamesTest, ChangesMadeByOthersAreSeenAtTheNextLookup) {
  TempDir dir;
  InDirectory in(dir.path());
  fs::create_directory(dir / "QUOR7");
  for (int settle : {0, 30}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(settle));
    const std::string name = "Quor7\\F" + std::to_string(settle) + ".QVX";
    EXPECT_FALSE(FileExists<testing::kTested>(name));
    WriteBytes(dir / "QUOR7" / ("f" + std::to_string(settle) + ".qvx"), "");
    EXPECT_TRUE(FileExists<testing::kTested>(name)) << settle;
    fs::remove(dir / "QUOR7" / ("f" + std::to_string(settle) + ".qvx"));
    EXPECT_FALSE(FileExists<testing::kTested>(name)) << settle;
  }
}

}  // namespace
}  // namespace zelq

namespace zelq {
namespace {

// A full name remembers where its directories led; when one of them is
// renamed, the name is looked up afresh.
TEST(NamesTest, AFullNameFollowsARenamedDirectory) {
  TempDir dir;
  fs::create_directories(dir / "QUOR7");
  WriteBytes(dir / "QUOR7" / "F.TXT", "");
  const std::string name = "Z:" + (dir / "quor7" / "f.txt").string();
  EXPECT_TRUE(FileExists<testing::kTested>(name));
  fs::rename(dir / "QUOR7", dir / "Quor7");
  EXPECT_TRUE(FileExists<testing::kTested>(name));
  fs::rename(dir / "Quor7", dir / "Other");
  EXPECT_FALSE(FileExists<testing::kTested>(name));
  RecordFile file = MakeRecordFile(name);
  OpenExisting(file, 1);
  EXPECT_EQ(TakeFailureCode(), 3);
}

}  // namespace
}  // namespace zelq

namespace zelq {
namespace {

// Two entries swapped in one step are reported as two renames, which taken
// one after the other would leave one of them out; both stand all the same.
TEST(NamesTest, EntriesSwappedInOneStepBothStand) {
  TempDir dir;
  InDirectory in(dir.path());
  fs::create_directory(dir / "QUOR7");
  WriteBytes(dir / "QUOR7" / "A.QVX", "a");
  WriteBytes(dir / "QUOR7" / "B.QVX", "b");
  WriteBytes(dir / "NEXT", "");
  ASSERT_TRUE(FileExists<testing::kTested>("Quor7\\a.qvx") && FileExists<testing::kTested>("Quor7\\b.qvx") && FileExists<testing::kTested>("next"));
  auto swap = [](const fs::path& one, const fs::path& other) {
    return renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
  };
  ASSERT_EQ(swap(dir / "QUOR7" / "A.QVX", dir / "QUOR7" / "B.QVX"), 0);
  EXPECT_EQ(ReadText("Quor7\\a.qvx"), "b");
  EXPECT_EQ(ReadText("Quor7\\b.qvx"), "a");
  // A directory swapped with a file: its new name leads into it.
  ASSERT_EQ(swap(dir / "QUOR7", dir / "NEXT"), 0);
  EXPECT_EQ(ReadText("next\\a.qvx"), "b");
  EXPECT_TRUE(FileExists<testing::kTested>("quor7"));
}

}  // namespace
}  // namespace zelq
