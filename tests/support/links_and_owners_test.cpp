// Safe on a tree that others can write: a symbolic link as the last
// component is no file, a link on the way leads a process with more rights
// than its owner only where that owner may lead, files are never cut under
// other hard links, and a file made from another has that file's owner and
// permissions from its creation on.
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
#include "testing/owners.hpp"
#include "testing/process.hpp"
#include "testing/strace.hpp"
#include "testing/temp_dir.hpp"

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

  EXPECT_FALSE(FileExists("link.qvx"));
  EXPECT_FALSE(FileExists("dangle.qvx"));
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

  EXPECT_TRUE(FileExists("LINKED\\f.txt"));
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
      const bool exists = FileExists("link\\f.txt");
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
// the replaced one's owner and permissions, and the other name is untouched.
TEST(LinksAndOwnersTest, AFileWithOtherHardLinksIsReplacedNotCut) {
  TempDir dir;
  InDirectory in(dir.path());
  WriteBytes(dir / "3rdparty.dat", "old list");
  fs::permissions(dir / "3rdparty.dat",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir / "3rdparty.dat").c_str(), 1000, 1001), 0);
  }
  fs::create_hard_link(dir / "3rdparty.dat", dir / "backup");
  TextFile list = MakeTextFile("3RDPARTY.DAT");
  CreateNew(list);
  WriteLine(list, "new list");
  CloseFile(list);
  EXPECT_EQ(TakeFailureCode(), 0);
  EXPECT_EQ(ReadBytes(dir / "backup"), "old list");
  EXPECT_EQ(ReadBytes(dir / "3rdparty.dat"), "new list\r\n");
  const struct stat made = StateOf(dir / "3rdparty.dat");
  EXPECT_EQ(made.st_nlink, 1u);
  EXPECT_EQ(StateOf(dir / "backup").st_nlink, 1u);
  EXPECT_EQ(made.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(made.st_uid, 1000u);
    EXPECT_EQ(made.st_gid, 1001u);
  }
}

// The model's owner, group and permissions, given before any byte is written
// and never wider in between; a process that may not give a file away keeps
// it and takes the permissions all the same.
TEST(LinksAndOwnersTest, AFileMadeFromAnotherTakesItsOwnerAndModeFromItsCreation) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root, to give files away and to be another user";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  WriteBytes(dir / "OLD.QVX", "old");
  ASSERT_EQ(chown((dir / "OLD.QVX").c_str(), 1000, 1001), 0);
  // Others may read and write it, so that nobody opens it too.
  fs::permissions(dir / "OLD.QVX", fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::others_read | fs::perms::others_write);
  // Each in a child of its own, which has no directory to go back to: nobody
  // may not enter the one the test was started in.
  auto makeFrom = [&](const char* name) {
    fs::current_path(dir.path());
    RecordFile old = MakeRecordFile("old.qvx"), made = MakeRecordFile(name);
    OpenExisting(old, 1);
    CreateNew(made, 1, old);
    CloseFile(made);
    CloseFile(old);
    CheckIo();
  };
  EXPECT_EQ(RunInChild([&] { makeFrom("AsRoot.Qvx"); }).status, 0);
  EXPECT_EQ(RunInChild([&] {
              if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
              makeFrom("AsNobody.Qvx");
            }).status,
            0);
  const struct stat asRoot = StateOf(dir / "AsRoot.Qvx"), asNobody = StateOf(dir / "AsNobody.Qvx");
  EXPECT_EQ(asRoot.st_uid, 1000u);
  EXPECT_EQ(asRoot.st_gid, 1001u);
  EXPECT_EQ(asRoot.st_mode & 07777, 0606u);
  EXPECT_EQ(asNobody.st_uid, 65534u);
  EXPECT_EQ(asNobody.st_mode & 07777, 0606u);

  // Made with the owner's bits alone, given away, then opened up, before a
  // byte is written: the player converter's two files, under strace.
  if (StracePath().empty()) return;
  TempDir node;
  fs::create_directory(node / "Quor7");
  WriteBytes(node / "Quor7" / "Players.Qvx", OldPlayers(2));
  ASSERT_EQ(chown((node / "Quor7" / "Players.Qvx").c_str(), 1000, 1001), 0);
  const std::string log = (node / "log").string();
  Ended run = ConvertNodeTraced(node.path(), "player", 7,
                                {"-y", "-o", log, "-e", "trace=openat,fchown,fchmod,write"});
  ASSERT_EQ(run.status, 0) << run.output;
  int made = 0;
  std::map<std::string, std::string> steps;  // a made file's calls until its first write
  for (const Call& call : CallsOf(ReadBytes(log))) {
    if (call.name == "openat" && call.line.find("O_CREAT") != std::string::npos) {
      ++made;
      EXPECT_NE(call.line.find(", 0600)"), std::string::npos) << call.line;
      const std::string file = call.result.substr(call.result.find('<'));
      steps[file.substr(1, file.size() - 2)] = "made";
    } else if (steps.count(call.fdPath) && !steps[call.fdPath].ends_with("write")) {
      steps[call.fdPath] += " " + call.name;
    }
  }
  EXPECT_EQ(made, 2);
  for (const auto& [file, calls] : steps) EXPECT_EQ(calls, "made fchown fchmod write") << file;
}

}  // namespace
}  // namespace zelq
