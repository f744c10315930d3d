// The memory host itself: DOS names read as the POSIX host reads them, a
// power cut that leaves what the disk holds, and the steps within a call
// where a kill may come.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "memory/in_memory.hpp"
#include "support/host/files.hpp"
#include "support/host/process.hpp"

namespace zelq {
namespace {

using namespace zelq::testing;

class MemoryHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory.PutFile("/drive_c/GAME/Quor7/Quorvex.Cfg", "config");
    memory.PutFile("/drive_c/GAME/Twin/ab", "lower");
    memory.PutFile("/drive_c/GAME/Twin/AB", "upper");
    memory.PutFile("/drive_c/GAME/Old.Qvx", "old bytes", true);
    memory.MakeDirectories("/drive_d/DATA");
    memory.SetCurrentDirectory("/drive_c/GAME");
    memory.SetProgram("/drive_c/GAME/zelq-upgrade");
    host::Use(memory);
    memory.StartProgram("");
  }
  void TearDown() override { memory.EndProgram(); }

  static std::string Reached(std::string_view name) {
    std::string path;
    int code = host::HostPath(name, path);
    return code == 0 ? path : "code " + std::to_string(code);
  }

  static host::FileHandle Created(std::string_view name, std::string_view bytes) {
    host::FileHandle handle = host::kNoFile;
    EXPECT_EQ(host::FileCreate(name, handle), 0);
    std::size_t count = 0;
    EXPECT_EQ(host::FileWrite(handle, std::as_bytes(std::span(bytes)), count), 0);
    return handle;
  }

  std::string Bytes(const std::string& path) const {
    Files files = memory.FilesBelow("/drive_c/GAME");
    auto file = files.find(path);
    return file == files.end() ? "gone" : file->second;
  }

  MemoryHost memory;
};

TEST_F(MemoryHostTest, ReadsNamesAsThePosixHostDoes) {
  const struct {
    const char* name;
    std::string reached;
  } cases[] = {
      {"Quor7\\Quorvex.cfg", "/drive_c/GAME/Quor7/Quorvex.Cfg"},
      {"QUOR7/QUORVEX.CFG", "/drive_c/GAME/Quor7/Quorvex.Cfg"},
      {"C:\\GAME\\quor7\\Quorvex.Cfg", "/drive_c/GAME/Quor7/Quorvex.Cfg"},
      {"Z:\\drive_c\\GAME\\Quor7\\Quorvex.Cfg", "/drive_c/GAME/Quor7/Quorvex.Cfg"},
      {"\\GAME\\Quor7\\Quorvex.Cfg", "/drive_c/GAME/Quor7/Quorvex.Cfg"},
      {"c:Quor7\\Quorvex.Cfg", "/drive_c/GAME/Quor7/Quorvex.Cfg"},
      {"..\\..\\..\\GAME\\Quor7\\New.Qvx", "/drive_c/GAME/Quor7/New.Qvx"},  // .. stays at C:'s root
      {"Twin\\aB", "/drive_c/GAME/Twin/AB"},  // the first in byte order of those alike
      {"D:\\data\\x", "/drive_d/DATA/x"},
      {"D:x", "/drive_d/x"},
      {"E:\\x", "code 3"},
      {"Quor8\\Quorvex.Cfg", "code 3"},
      {"Quor7\\Quorvex.Cfg\\x", "code 3"},
      {"", "code 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Reached(c.name), c.reached) << c.name;
  EXPECT_EQ(Reached(std::string(242, 'a') + "\\3rdparty.dat"), "code 3");
  EXPECT_EQ(host::ProgramPath(), "C:\\GAME\\zelq-upgrade");
  std::uint8_t attributes = 0;
  EXPECT_EQ(host::FileAttributes("Quor7\\Missing", attributes), 2);
  EXPECT_EQ(host::FileAttributes("Quor7", attributes), 0);
  EXPECT_EQ(attributes & host::kDirectory, host::kDirectory);
}

TEST_F(MemoryHostTest, AReadOnlyFileOpensForReadingOnlyAndStays) {
  host::FileHandle handle = host::kNoFile;
  EXPECT_EQ(host::FileOpen("Old.Qvx", host::Access::ReadWrite, handle), 5);
  EXPECT_EQ(host::FileCreate("OLD.QVX", handle), 5);
  EXPECT_EQ(host::FileErase("old.qvx"), 5);
  EXPECT_EQ(host::FileOpen("Old.Qvx", host::Access::Read, handle), 0);
  EXPECT_EQ(host::FileErase("Quor7\\Missing"), 2);
  EXPECT_EQ(host::FileEraseIfPresent("Quor9\\Missing"), 0);
}

// A file's writes since its last flush, and a directory's entries made or
// removed since its last flush, are what a power cut may take.
TEST_F(MemoryHostTest, APowerCutLeavesWhatWasFlushed) {
  const std::string kept(256, 'k');
  host::FileHandle closed = Created("Quor7\\Closed.Qvx", kept);
  EXPECT_EQ(host::FileClose(closed), 0);                 // flushed with its directory
  Created("Quor7\\Open.Qvx", "never flushed");           // its entry goes too
  Created("Quor7\\Quorvex.Cfg", std::string(128, 'a'));  // cut, then two pieces written
  std::size_t count = 0;
  host::FileHandle config = host::kNoFile;
  ASSERT_EQ(host::FileOpen("Quor7\\Quorvex.Cfg", host::Access::ReadWrite, config), 0);
  std::int64_t at = 0;
  host::FileSeek(config, 128, host::SeekFrom::Start, at);
  const std::string b(128, 'b');
  host::FileWrite(config, std::as_bytes(std::span(b)), count);
  EXPECT_EQ(host::FileErase("Old.Qvx"), 5);
  const auto before = memory.Save();

  const struct {
    Keeps keeps;
    std::string config;
  } cases[] = {
      {Keeps::None, "config"},                    // the cut was never written
      {Keeps::Some, std::string(128, '\0') + b},  // the cut and the second piece
      {Keeps::All, std::string(128, 'a') + b},
  };
  for (const auto& c : cases) {
    memory.Restore(before);
    memory.CutPower(c.keeps);
    EXPECT_EQ(Bytes("Quor7/Quorvex.Cfg"), c.config);
    EXPECT_EQ(Bytes("Quor7/Closed.Qvx"), kept);
    EXPECT_EQ(Bytes("Quor7/Open.Qvx"), "gone");
  }
}

// An erasure is flushed with its directory before it returns: a power cut
// does not bring the file back.
TEST_F(MemoryHostTest, AnErasedFileStaysErased) {
  EXPECT_EQ(host::FileErase("QUOR7\\QUORVEX.CFG"), 0);
  memory.CutPower(Keeps::None);
  EXPECT_EQ(Bytes("Quor7/Quorvex.Cfg"), "gone");
}

// As the POSIX host: a file made from another gets its owner, group and
// mode (its owner's write bit set) as far as the process may give them,
// made unnamed or not, a name that stood as well; a file made from nothing
// is the process's, 0666 less the umask.
TEST_F(MemoryHostTest, AFileMadeFromAnotherTakesItsOwnerAndMode) {
  const Owner model{4242, 4300, 0440};
  const struct {
    const char* name;  // "Stale.Qvx" stands, the process's with 0600
    Identity process;
    bool fromModel, unnamedFiles;
    Owner made;
  } cases[] = {
      {"New.Qvx", {}, true, true, {4242, 4300, 0640}},
      {"New.Qvx", {}, true, false, {4242, 4300, 0640}},
      {"STALE.QVX", {}, true, true, {4242, 4300, 0640}},
      {"New.Qvx", {1000, 4300, 022}, true, true, {1000, 4300, 0640}},  // its own group only
      {"New.Qvx", {1000, 1000, 022}, true, false, {1000, 1000, 0640}},
      {"New.Qvx", {1000, 1000, 077}, false, true, {1000, 1000, 0600}},
      {"Stale.Qvx", {}, false, true, {0, 0, 0600}},  // cut, as it was
  };
  const auto start = memory.Save();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fromModel ? " from the model" : " from nothing") +
                 (c.unnamedFiles ? "" : ", no unnamed files"));
    memory.Restore(start);
    memory.PutFile("/drive_c/GAME/Model.Qvx", "model", true);
    memory.SetOwner("/drive_c/GAME/Model.Qvx", model);
    memory.PutFile("/drive_c/GAME/Stale.Qvx", "stale");
    memory.SetOwner("/drive_c/GAME/Stale.Qvx", {c.process.uid, c.process.gid, 0600});
    memory.SetIdentity(c.process);
    memory.SetUnnamedFiles(c.unnamedFiles);
    host::FileHandle from = host::kNoFile, made = host::kNoFile;
    ASSERT_EQ(host::FileOpen("model.qvx", host::Access::Read, from), 0);
    ASSERT_EQ(host::FileCreate(c.name, made, c.fromModel ? from : host::kNoFile), 0);
    const bool stood = std::string_view(c.name) == "STALE.QVX";
    EXPECT_EQ(memory.OwnersBelow("/drive_c/GAME").at(stood ? "Stale.Qvx" : c.name), c.made);
  }
}

// Where the real host makes several calls in turn, a kill between them finds
// what it would: without unnamed files, a file made from another still the
// process's with 0600; a name that stands with its model's owner, its old
// mode and its bytes; one that others may hold open gone, its new file not
// yet linked.
TEST_F(MemoryHostTest, AKillWithinACreationFindsWhatTheRealHostWouldLeave) {
  memory.PutFile("/drive_c/GAME/Model.Qvx", "model");
  memory.SetOwner("/drive_c/GAME/Model.Qvx", {4242, 4300, 0640});
  memory.PutFile("/drive_c/GAME/Stale.Qvx", "stale");
  memory.SetOwner("/drive_c/GAME/Stale.Qvx", {4242, 4300, 0600});
  // Another's, open to more than the model: replaced, the old name gone first.
  memory.PutFile("/drive_c/GAME/Other.Qvx", "other's");
  const auto start = memory.Save();
  const struct {
    const char* name;
    bool unnamedFiles;
    Owner left;
    std::string bytes;
    bool gone;
  } cases[] = {
      {"New.Qvx", false, {0, 0, 0600}, "", false},
      {"Stale.Qvx", true, {4242, 4300, 0600}, "stale", false},
      {"Other.Qvx", true, {}, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memory.Restore(start);
    memory.SetUnnamedFiles(c.unnamedFiles);
    // Calls 1 and 2 open the model and create; 3 is the first step within.
    const MemoryRun run =
        RunProgramInMemory(memory,
                           [&] {
                             host::FileHandle from = host::kNoFile, made = host::kNoFile;
                             ASSERT_EQ(host::FileOpen("model.qvx", host::Access::Read, from), 0);
                             host::FileCreate(c.name, made, from);
                             ADD_FAILURE() << "not killed within the creation";
                           },
                           {Fault::Kind::Kill, 3});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.calls.back(), Call::Step);
    const auto owners = memory.OwnersBelow("/drive_c/GAME");
    if (c.gone) {
      EXPECT_EQ(owners.count(c.name), 0u);
      continue;
    }
    EXPECT_EQ(owners.at(c.name), c.left);
    EXPECT_EQ(Bytes(c.name), c.bytes);
  }
}

// A backup made of hard links keeps its data: the name gets a file of its own.
TEST_F(MemoryHostTest, AFileWithOtherHardLinksIsReplacedNotCut) {
  memory.PutLink("/drive_c/GAME/Quor7/Quorvex.Cfg", "/drive_c/BACKUP/Quorvex.Cfg");
  memory.SetOwner("/drive_c/GAME/Quor7/Quorvex.Cfg", {4242, 4300, 0604});
  host::FileHandle made = Created("quor7\\quorvex.cfg", "new");
  EXPECT_EQ(host::FileClose(made), 0);
  EXPECT_EQ(Bytes("Quor7/Quorvex.Cfg"), "new");
  EXPECT_EQ(memory.FilesBelow("/drive_c/BACKUP").at("Quorvex.Cfg"), "config");
  EXPECT_EQ(memory.OwnersBelow("/drive_c/GAME").at("Quor7/Quorvex.Cfg"), (Owner{4242, 4300, 0604}));
  // The name's file is its own now: cut in place.
  made = Created("quor7\\quorvex.cfg", "newer");
  EXPECT_EQ(host::FileClose(made), 0);
  EXPECT_EQ(memory.FilesBelow("/drive_c/BACKUP").at("Quorvex.Cfg"), "config");
  EXPECT_EQ(Bytes("Quor7/Quorvex.Cfg"), "newer");
}

// A replacement is strict: the list stands whole under its name, old or new,
// at every call and after a power cut at any of them; a reader of the old
// file reads it still; the new one has its owner and mode. A kill at a call
// that the host says changes nothing leaves what a kill at the next leaves,
// as the walks take it. Where the process may add no entry to the
// directory, it is written in place.
TEST_F(MemoryHostTest, AReplacementTakesTheListsPlaceWholeAsItIsClosed) {
  memory.PutFile("/drive_c/GAME/Host/3rdparty.dat", "old list");
  memory.SetOwner("/drive_c/GAME/Host/3rdparty.dat", {4242, 4300, 0640});
  memory.SetOwner("/drive_c/GAME/Host", {4242, 4300, 0755});
  const auto start = memory.Save();
  const std::string list = "Host/3rdparty.dat";
  // Each run: open a reader, replace, write, close.
  auto replace = [&](const Fault& fault, Keeps keeps, bool unnamed) {
    memory.Restore(start);
    memory.SetUnnamedFiles(unnamed);
    return RunProgramInMemory(
        memory,
        [&] {
          host::FileHandle reader = host::kNoFile, made = host::kNoFile;
          std::size_t count = 0;
          std::byte read[16];
          EXPECT_EQ(host::FileOpen("host\\3RDPARTY.DAT", host::Access::Read, reader), 0);
          EXPECT_EQ(
              host::FileReplace("host\\3rdparty.dat", "host\\NewList.Qvx", made, host::kNoFile), 0);
          const std::string_view bytes = "new list";
          EXPECT_EQ(host::FileWrite(made, std::as_bytes(std::span(bytes)), count), 0);
          EXPECT_EQ(Bytes(list), "old list");
          EXPECT_EQ(host::FileClose(made), 0);
          EXPECT_EQ(host::FileRead(reader, read, count), 0);
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(read), count), "old list");
        },
        fault, keeps);
  };
  const long calls = static_cast<long>(replace({}, Keeps::None, true).calls.size());
  EXPECT_EQ(Bytes(list), "new list");
  EXPECT_EQ(Bytes("Host/NewList.Qvx"), "gone");
  EXPECT_EQ(memory.OwnersBelow("/drive_c/GAME").at(list), (Owner{4242, 4300, 0640}));
  int cut = 0;
  for (bool unnamed : {true, false}) {
    const std::vector<bool> changes = replace({}, Keeps::None, unnamed).changes;
    for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
      if (changes[i]) continue;
      const long n = static_cast<long>(i + 1);
      replace({Fault::Kind::Kill, n}, Keeps::None, unnamed);
      const Files left = memory.FilesBelow("/drive_c/GAME");
      replace({Fault::Kind::Kill, n + 1}, Keeps::None, unnamed);
      EXPECT_EQ(memory.FilesBelow("/drive_c/GAME"), left) << "killed at " << n << " and " << n + 1;
    }
    for (long n = 1; n <= calls + 3; ++n) {
      for (Keeps keeps : {Keeps::None, Keeps::All}) {
        if (!replace({Fault::Kind::Cut, n}, keeps, unnamed).ended) continue;
        ++cut;
        const std::string now = Bytes(list);
        EXPECT_TRUE(now == "old list" || now == "new list") << n << ": " << now;
      }
    }
  }
  EXPECT_GE(cut, 2 * 2 * calls);
  memory.Restore(start);
  memory.SetIdentity({4343, 4300, 022});
  memory.SetOwner("/drive_c/GAME/Host/3rdparty.dat", {4343, 4300, 0640});
  host::FileHandle made = host::kNoFile;
  std::size_t count = 0;
  ASSERT_EQ(host::FileReplace("host\\3rdparty.dat", "host\\NewList.Qvx", made, host::kNoFile), 0);
  const std::string_view bytes = "in place";
  EXPECT_EQ(host::FileWrite(made, std::as_bytes(std::span(bytes)), count), 0);
  EXPECT_EQ(Bytes(list), "in place");
  EXPECT_EQ(host::FileClose(made), 0);
  EXPECT_EQ(Bytes("Host/NewList.Qvx"), "gone");
}

}  // namespace
}  // namespace zelq
