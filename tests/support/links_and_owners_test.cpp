// Safe on a tree that others can write: a symbolic link as the last
// component is no file, a link on the way leads a process with more rights
// than its owner only where that owner may lead, files are never cut under
// other hard links, and a file made from another has that file's owner and
// permissions from its creation on, a name that stood as well.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/fileio.hpp"
#include "support/host/files.hpp"
#include "support/paths.hpp"
#include "testing/convert_node.hpp"
#include "testing/expected_records.hpp"
#include "testing/step.hpp"
#include "testing/tree_state.hpp"
#include "testing/process.hpp"
#include "testing/strace.hpp"
#include "testing/temp_dir.hpp"
#include "testing/host_build.hpp"
#include "testing/unnamed_files.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

struct stat StateOf(const fs::path& file) {
  struct stat state {};
  EXPECT_EQ(lstat(file.c_str(), &state), 0) << file;
  return state;
}

TEST(LinksAndOwnersTest, ALinkAsLastComponentIsNoFileButLinksOnThePathAreFollowed) {
  TempDir dir;
  InDirectory in(dir.path());
  WriteBytes(dir / "target", "precious");
  fs::create_symlink(dir / "target", dir / "LINK.QVX");
  fs::create_symlink(dir / "missing", dir / "DANGLE.QVX");
  fs::create_directory(dir / "Real");
  fs::create_directory_symlink(dir / "Real", dir / "Linked");
  WriteBytes(dir / "Real" / "F.TXT", "f");

  EXPECT_FALSE(FileExists<testing::kTested>("link.qvx"));
  EXPECT_FALSE(FileExists<testing::kTested>("dangle.qvx"));
  for (const char* name : {"link.qvx", "dangle.qvx"}) {
    RecordFile record = MakeRecordFile(name);
    OpenExisting(record, 1);
    EXPECT_EQ(TakeFailureCode(), 5) << name;
    CreateNew(record, 1);
    EXPECT_EQ(TakeFailureCode(), 5) << name;
    EraseFile(record);
    EXPECT_EQ(TakeFailureCode(), 5) << name;
    EraseIfPresent(record);  // absent to the existence test: nothing to do
    EXPECT_EQ(TakeFailureCode(), 0) << name;
    TextFile text = MakeTextFile(name);
    OpenExisting(text);
    EXPECT_EQ(TakeFailureCode(), 5) << name;
  }
  EXPECT_EQ(ReadBytes(dir / "target"), "precious");
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_TRUE(fs::is_symlink(dir / "LINK.QVX"));
  EXPECT_TRUE(fs::is_symlink(dir / "DANGLE.QVX"));

  EXPECT_TRUE(FileExists<testing::kTested>("LINKED\\f.txt"));
  TextFile made = MakeTextFile("linked\\New.txt");
  CreateNew(made);
  WriteLine(made, "made");
  CloseFile(made);
  EXPECT_EQ(TakeFailureCode(), 0);
  EXPECT_EQ(ReadBytes(dir / "Real" / "New.txt"), "made\r\n");
}

struct OwnerCase {
  const char* what;
  uid_t runAs, linkOwner, targetOwner;
  const char* target;  // as the link reads, in the test's directory
  const char* seen;    // what the child reports, below
};

// Through each link: the existence test, an opening, a creation, and the
// link the host names as not followed, with both owners.
TEST(LinksAndOwnersTest, ALinkOnTheWayLeadsOnlyWhereItsOwnerMay) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to give links away and to be another user";
  const char* followed = "exists 1, open 0, create 0, unfollowed 2";
  const OwnerCase cases[] = {
      {"root's link, run as root", 0, 0, 4343, "Target", followed},
      {"a user's link into its own directory", 0, 4242, 4242, "Target", followed},
      {"a user's link to another user's directory", 0, 4242, 4343, "Target",
       "exists 0, open 3, create 3, unfollowed 0: LINK -> Target, 4242 to 4343"},
      {"a user's link to root's directory, relative to a directory above", 0, 4242, 0,
       "../links/Target", "exists 0, open 3, create 3, unfollowed 0: LINK -> ../links/Target, 4242 to 0"},
      {"a user's link through root's link to the user's own directory", 0, 4242, 4242, "Root",
       followed},
      {"a user's link through root's link to root's directory", 0, 4242, 0, "Root",
       "exists 0, open 3, create 3, unfollowed 0: LINK -> Root, 4242 to 0"},
      {"the owner's own link, run as its owner", 4242, 4242, 4343, "Target", followed},
      {"root's link, run as a user", 4242, 0, 4343, "Target", followed},
      {"another user's link into the runner's own directory", 4242, 4343, 4242, "Target",
       "exists 0, open 3, create 3, unfollowed 0: LINK -> Target, 4343 to 4242"},
      {"a dangling link", 0, 4242, 4242, "Nowhere", "exists 0, open 3, create 3, unfollowed 2"},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path links = dir / "links";
    fs::create_directory(links);
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directory(links / "Target");
    WriteBytes(links / "Target" / "F.TXT", "f");
    GiveTree(links / "Target", c.targetOwner, c.targetOwner);
    fs::permissions(links / "Target", fs::perms::all);  // for every runner to write
    fs::permissions(links / "Target" / "F.TXT", fs::perms::all);
    fs::create_directory_symlink("Target", links / "Root");
    fs::create_directory_symlink(c.target, links / "LINK");
    GiveLink(links / "LINK", c.linkOwner, c.linkOwner);
    Ended child = RunInChild([&] {
      if (c.runAs != 0 && (setgid(c.runAs) != 0 || setuid(c.runAs) != 0)) _exit(99);
      fs::current_path(links);
      const bool exists = FileExists<testing::kTested>("link\\f.txt");
      RecordFile read = MakeRecordFile("Link\\F.Txt");
      OpenExisting(read, 1);
      const int opened = TakeFailureCode();
      if (opened == 0) CloseFile(read);
      RecordFile made = MakeRecordFile("LINK\\NEW.TXT");
      CreateNew(made, 1);
      const int created = TakeFailureCode();
      if (created == 0) CloseFile(made);
      host::UnfollowedLink link;
      const int unfollowed = host::UnfollowedLinkOn("link\\f.txt", link);
      std::printf("exists %d, open %d, create %d, unfollowed %d", exists, opened, created,
                  unfollowed);
      if (unfollowed == 0)
        std::printf(": %s -> %s, %u to %u", fs::path(link.path).filename().c_str(),
                    link.target.c_str(), link.owner, link.targetOwner);
      std::fflush(stdout);
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, c.seen);
    EXPECT_EQ(fs::exists(links / "Target" / "NEW.TXT"), std::string(c.seen) == followed);
  }
}

// A backup made of hard links keeps its data: the name gets a new file, with
// its model's owner and permissions, or the replaced one's where no model
// gives them, and the other name is untouched.
TEST(LinksAndOwnersTest, AFileWithOtherHardLinksIsReplacedNotCut) {
  const bool root = geteuid() == 0;
  struct Case {
    bool fromModel;
    unsigned uid, gid, mode;
  } const cases[] = {{false, 1000, 1001, 0640}, {true, 1002, 1003, 0604}};
  TempDir dir;
  InDirectory in(dir.path());
  for (const Case& c : cases) {
    const std::string at = c.fromModel ? "model" : "none";
    SCOPED_TRACE(at);
    fs::create_directory(dir / at);
    const fs::path list = dir / at / "3rdparty.dat", leftover = dir / at / "NewParty.qvx";
    WriteBytes(list, "old list");
    WriteBytes(leftover, "model");
    ASSERT_EQ(chmod(list.c_str(), 0640), 0);
    ASSERT_EQ(chmod(leftover.c_str(), 0404), 0);
    if (root) {
      ASSERT_EQ(chown(list.c_str(), 1000, 1001), 0);
      ASSERT_EQ(chown(leftover.c_str(), 1002, 1003), 0);
    }
    fs::create_hard_link(list, dir / at / "backup");
    TextFile model = MakeTextFile(at + "\\NEWPARTY.QVX"), made = MakeTextFile(at + "\\3RDPARTY.DAT");
    OpenExisting(model);
    if (c.fromModel) {
      CreateNew(made, model);
    } else {
      CreateNew(made);
    }
    WriteLine(made, "new list");
    CloseFile(made);
    CloseFile(model);
    EXPECT_EQ(TakeFailureCode(), 0);
    EXPECT_EQ(ReadBytes(dir / at / "backup"), "old list");
    EXPECT_EQ(ReadBytes(list), "new list\r\n");
    const struct stat state = StateOf(list);
    EXPECT_EQ(state.st_nlink, 1u);
    EXPECT_EQ(StateOf(dir / at / "backup").st_nlink, 1u);
    EXPECT_EQ(state.st_mode & 07777, c.mode);
    if (root) {
      EXPECT_EQ(state.st_uid, c.uid);
      EXPECT_EQ(state.st_gid, c.gid);
    }
  }
}

// `made` from `model`, two text files of the directory, in a child of its own
// (on a file system that makes no unnamed files, when so asked), which enters
// the directory and never goes back: nobody may not enter the one the test
// was started in.
void MakeFromInChild(const fs::path& dir, const char* made, bool unnamedFiles,
                     uid_t user = 0) {
  Ended run = RunInChild([&] {
    if (!unnamedFiles && !RefuseUnnamedFiles()) _exit(98);
    if (user != 0 && (setgid(user) != 0 || setuid(user) != 0)) _exit(99);
    fs::current_path(dir);
    TextFile old = MakeTextFile("old.qvx"), file = MakeTextFile(made);
    OpenExisting(old);
    CreateNew(file, old);
    WriteLine(file, "made");
    CloseFile(file);
    CloseFile(old);
    CheckIo<testing::kTested>();
  });
  EXPECT_EQ(run.status, 0) << made << ": " << run.output;
}

// The model's owner, group and permissions, given before any byte is written
// and never wider in between, whether the file system makes unnamed files or
// not; a process that may not give a file away keeps it and takes the
// permissions all the same. A read-only model gives a file its owner may write.
TEST(LinksAndOwnersTest, AFileMadeFromAnotherTakesItsOwnerAndModeFromItsCreation) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to give files away and to be another user";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  WriteBytes(dir / "OLD.QVX", "old");
  ASSERT_EQ(chown((dir / "OLD.QVX").c_str(), 1000, 1001), 0);
  // Others may read it, so that nobody opens it too.
  ASSERT_EQ(chmod((dir / "OLD.QVX").c_str(), 0404), 0);
  MakeFromInChild(dir.path(), "AsRoot.Qvx", true);
  MakeFromInChild(dir.path(), "NoUnnamed.Qvx", false);
  MakeFromInChild(dir.path(), "AsNobody.Qvx", true, 65534);
  for (const char* name : {"AsRoot.Qvx", "NoUnnamed.Qvx"}) {
    const struct stat made = StateOf(dir / name);
    EXPECT_EQ(made.st_uid, 1000u) << name;
    EXPECT_EQ(made.st_gid, 1001u) << name;
    EXPECT_EQ(made.st_mode & 07777, 0604u) << name;
  }
  const struct stat asNobody = StateOf(dir / "AsNobody.Qvx");
  EXPECT_EQ(asNobody.st_uid, 65534u);
  EXPECT_EQ(asNobody.st_mode & 07777, 0604u);

  // Made unnamed with the owner's bits alone, given away, opened up, linked
  // to its name, opened under it, and only then written: the player
  // converter's two files, under strace.
  if (StracePath().empty()) GTEST_SKIP() << "strace is missing: the calls' order cannot be seen";
  if (!kLinuxCalls) GTEST_SKIP() << "built with POSIX calls alone, which make no unnamed files";
  TempDir node;
  fs::create_directory(node / "Quor7");
  WriteBytes(node / "Quor7" / "Players.Qvx", OldPlayers(2));
  ASSERT_EQ(chown((node / "Quor7" / "Players.Qvx").c_str(), 1000, 1001), 0);
  const std::string log = (node / "log").string();
  Ended run = ConvertNodeTraced(node.path(), "player", 7,
                                {"-y", "-o", log, "-e", "trace=openat,fchown,fchmod,linkat,write"});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<Call> calls = CallsOf(ReadBytes(log));
  int made = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name != "openat" || calls[i].line.find("O_TMPFILE") == std::string::npos)
      continue;
    ++made;
    EXPECT_NE(calls[i].line.find(", 0600)"), std::string::npos) << calls[i].line;
    const std::string unnamed = calls[i].result.substr(0, calls[i].result.find('<'));
    // Its calls up to the first write: on the unnamed file, then its name's.
    std::string steps, named;
    for (std::size_t k = i + 1; k < calls.size() && steps.find("write") == std::string::npos; ++k) {
      const Call& c = calls[k];
      steps += " " + c.name;
      if (c.name == "fchown") {
        EXPECT_EQ(c.arguments.at(1) + ":" + c.arguments.at(2), "1000:1001");
      }
      if (c.name == "fchown" || c.name == "fchmod") {
        EXPECT_EQ(std::to_string(c.fd), unnamed);
      }
      if (c.name == "linkat") {
        EXPECT_EQ(c.text, "/proc/self/fd/" + unnamed);
      }
      if (c.name == "openat") named = c.result.substr(0, c.result.find('<'));
      if (c.name == "write") {
        EXPECT_EQ(std::to_string(c.fd), named);
      }
    }
    EXPECT_EQ(steps, " fchown fchmod linkat openat write") << calls[i].line;
  }
  EXPECT_EQ(made, 2);
}

// A name that stands, left the process's with 0600 where a run was ended
// before it gave the file away, is given its model's owner and mode again
// when it is cut, and before: whatever a kill leaves, a cut file has them.
TEST(LinksAndOwnersTest, ANameThatStandsTakesItsModelsOwnerAndModeBeforeItIsCut) {
  const bool root = geteuid() == 0;
  TempDir dir;
  WriteBytes(dir / "OLD.QVX", "old");
  WriteBytes(dir / "Made.Qvx", "what a stopped run left");
  ASSERT_EQ(chmod((dir / "OLD.QVX").c_str(), 0440), 0);
  ASSERT_EQ(chmod((dir / "Made.Qvx").c_str(), 0600), 0);
  if (root) {
    ASSERT_EQ(chown((dir / "OLD.QVX").c_str(), 1000, 1001), 0);
  }
  MakeFromInChild(dir.path(), "made.qvx", true);
  const struct stat made = StateOf(dir / "Made.Qvx");
  EXPECT_EQ(ReadBytes(dir / "Made.Qvx"), "made\r\n");
  EXPECT_EQ(made.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(made.st_uid, 1000u);
    EXPECT_EQ(made.st_gid, 1001u);
  }

  if (StracePath().empty()) return;
  ASSERT_EQ(chmod((dir / "Made.Qvx").c_str(), 0600), 0);
  const std::string log = (dir / "log").string();
  Ended traced = RunProgram(
      UnderStrace({"-y", "-o", log, "-e", "trace=fchown,fchmod,ftruncate", "-P",
                   (dir / "Made.Qvx").string()},
                  {ZELQ_FILE_PROBE, "create-from", "made.qvx", "old.qvx"}),
      dir.path());
  ASSERT_EQ(traced.status, 0) << traced.output;
  std::string steps;
  for (const Call& call : CallsOf(ReadBytes(log))) steps += " " + call.name;
  EXPECT_EQ(steps, " fchown fchmod ftruncate");
}

}  // namespace
}  // namespace zelq
