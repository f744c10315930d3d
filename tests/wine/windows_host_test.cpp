// The Windows host's own rules, under Wine: device names, the read-only
// attribute checked by the host, names past the old 260-character limit,
// code page 437 in names, files with other names replaced, the locks.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/host/files.hpp"
#include "support/host/process.hpp"
#include "testing/temp_dir.hpp"

namespace zelq::host {
namespace {

namespace fs = std::filesystem;
using testing::InDirectory;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::span<const std::byte> Bytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

int Attributes(std::string_view name) {
  std::uint8_t attributes = 0;
  return FileAttributes(name, attributes);
}

int OpenAndClose(std::string_view name, Access access) {
  FileHandle handle = kNoFile;
  int code = FileOpen(name, access, handle);
  if (code == 0) {
    EXPECT_EQ(FileClose(handle), 0);
  }
  return code;
}

int WriteFileNamed(std::string_view name, std::string_view text) {
  FileHandle handle = kNoFile;
  if (int code = FileCreate(name, handle)) return code;
  std::size_t count = 0;
  int code = FileWrite(handle, Bytes(text), count);
  if (int closed = FileClose(handle); code == 0) code = closed;
  return code;
}

TEST(WindowsHostTest, DeviceNamesAreNoFilesInAnyCaseWithAnyExtension) {
  TempDir dir;
  InDirectory in(dir.path());
  for (const char* name : {"NUL", "con", "Prn.txt", "AUX.Qvx", "com1", "LPT9.dat", "nul .x",
                           "QUOR7\\NUL", "C:\\CON"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Attributes(name), 2);
    EXPECT_EQ(OpenAndClose(name, Access::Read), 5);
    FileHandle handle = kNoFile;
    EXPECT_EQ(FileCreate(name, handle), 5);
    EXPECT_EQ(FileErase(name), 5);
    EXPECT_EQ(FileEraseIfPresent(name), 0);
  }
  // Names that only begin like a device are files.
  EXPECT_EQ(WriteFileNamed("CONFIG.QVX", "x"), 0);
  EXPECT_EQ(WriteFileNamed("COM10", "x"), 0);
  EXPECT_EQ(Attributes("config.qvx"), 0);
  EXPECT_EQ(Attributes("com10"), 0);
}

TEST(WindowsHostTest, ReadOnlyFilesAreNeitherWrittenNorCutNorErased) {
  TempDir dir;
  InDirectory in(dir.path());
  WriteBytes(dir / "PLAYERS.QVX", "old data");
  testing::MakeReadOnly(dir / "PLAYERS.QVX");  // no write bit at all: read-only to Wine
  std::uint8_t attributes = 0;
  ASSERT_EQ(FileAttributes("Players.Qvx", attributes), 0);
  EXPECT_EQ(attributes & (kReadOnly | kDirectory), kReadOnly);
  EXPECT_EQ(OpenAndClose("Players.Qvx", Access::Read), 0);
  EXPECT_EQ(OpenAndClose("Players.Qvx", Access::ReadWrite), 5);
  FileHandle handle = kNoFile;
  EXPECT_EQ(FileCreate("Players.Qvx", handle), 5);
  EXPECT_EQ(FileErase("Players.Qvx"), 5);
  EXPECT_EQ(FileEraseIfPresent("Players.Qvx"), 5);
  EXPECT_EQ(ReadBytes(dir / "PLAYERS.QVX"), "old data");
}

TEST(WindowsHostTest, MissingNamesAndNamesThatAreNone) {
  TempDir dir;
  InDirectory in(dir.path());
  fs::create_directory(dir / "QUOR1");
  const struct {
    std::string name;
    int code;
  } cases[] = {
      {"NOFILE.QVX", 2},
      {"NODIR\\NOFILE.QVX", 3},
      {"Quor1\\Players.Qvx:stream", 3},  // never an NTFS stream of the file
      {std::string(256, 'n'), 3},        // longer than DOS allows
      {"", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Attributes(c.name), c.code);
    EXPECT_EQ(OpenAndClose(c.name, Access::Read), c.code);
    EXPECT_EQ(FileEraseIfPresent(c.name), 0);
  }
  std::uint8_t attributes = 0;
  ASSERT_EQ(FileAttributes("quor1", attributes), 0);
  EXPECT_EQ(attributes & kDirectory, kDirectory);
  EXPECT_EQ(OpenAndClose("QUOR1", Access::Read), 5);
  EXPECT_EQ(FileEraseIfPresent("QUOR1"), 0);
  EXPECT_TRUE(fs::is_directory(dir / "QUOR1"));
}

std::string ReadFileNamed(std::string_view name) {
  FileHandle handle = kNoFile;
  if (FileOpen(name, Access::Read, handle) != 0) return "(cannot open)";
  std::string bytes(64, '\0');
  std::size_t count = 0;
  EXPECT_EQ(FileRead(handle, std::as_writable_bytes(std::span(bytes)), count), 0);
  EXPECT_EQ(FileClose(handle), 0);
  bytes.resize(count);
  return bytes;
}

TEST(WindowsHostTest, FullNamesLongerThan260CharactersReachTheirFiles) {
  TempDir dir;
  // A current directory of some 190 characters and a name of 255, the
  // longest DOS has: only the \\?\ form reaches the file.
  fs::path deep = dir / std::string(80, 'd') / std::string(80, 'e');
  fs::create_directories(deep / std::string(60, 'f'));
  InDirectory in(deep);
  std::string name = std::string(60, 'f') + "\\" + std::string(194, 'g');
  ASSERT_EQ(name.size(), 255u);
  EXPECT_EQ(WriteFileNamed(name, "far down"), 0);
  EXPECT_EQ(ReadFileNamed(name), "far down");
  EXPECT_EQ(Attributes(name), 0);
  EXPECT_EQ(FileErase(name), 0);  // what the standard library here could not
  EXPECT_EQ(Attributes(name), 2);
}

TEST(WindowsHostTest, NamesAreCodePage437AndDotDotStaysAtTheDriveRoot) {
  TempDir dir;
  InDirectory in(dir.path());
  EXPECT_EQ(WriteFileNamed("M\x84RZ.QVX", "umlaut"), 0);  // 0x84 is ä
  EXPECT_EQ(ReadBytes(dir.path() / L"M\u00E4RZ.QVX"), "umlaut");
  EXPECT_EQ(Attributes("m\x84rz.qvx"), 0);
  std::uint8_t root = 0, above = 0;
  ASSERT_EQ(FileAttributes("C:\\WINDOWS", root), 0);
  ASSERT_EQ(FileAttributes("C:\\..\\..\\WINDOWS", above), 0);
  EXPECT_EQ(root, above);
}

TEST(WindowsHostTest, CreatingOverAFileWithOtherNamesLeavesThemTheirData) {
  TempDir dir;
  InDirectory in(dir.path());
  WriteBytes(dir / "PLAYERS.QVX", "shared data");
  fs::create_hard_link(dir / "PLAYERS.QVX", dir / "BACKUP.QVX");
  EXPECT_EQ(WriteFileNamed("Players.Qvx", "new"), 0);
  EXPECT_EQ(ReadBytes(dir / "PLAYERS.QVX"), "new");
  EXPECT_EQ(ReadBytes(dir / "BACKUP.QVX"), "shared data");
  // Without other names the file itself is cut.
  EXPECT_EQ(WriteFileNamed("Backup.Qvx", "cut"), 0);
  EXPECT_EQ(ReadBytes(dir / "BACKUP.QVX"), "cut");
}

TEST(WindowsHostTest, AFileMadeFromAReadOnlyOneIsWritable) {
  TempDir dir;
  InDirectory in(dir.path());
  WriteBytes(dir / "3RDPARTY.DAT", "list");
  testing::MakeReadOnly(dir / "3RDPARTY.DAT");
  FileHandle model = kNoFile;
  ASSERT_EQ(FileOpen("3rdparty.dat", Access::Read, model), 0);
  FileHandle made = kNoFile;
  ASSERT_EQ(FileCreate("NewParty.qvx", made, model), 0);
  std::size_t count = 0;
  EXPECT_EQ(FileWrite(made, Bytes("new list"), count), 0);
  EXPECT_EQ(FileClose(made), 0);
  EXPECT_EQ(FileClose(model), 0);
  EXPECT_EQ(ReadBytes(dir / "NewParty.qvx"), "new list");
  std::uint8_t attributes = 0;
  ASSERT_EQ(FileAttributes("NEWPARTY.QVX", attributes), 0);
  EXPECT_EQ(attributes & kReadOnly, 0);
}

// The model's hidden attribute, whether the name was new or stood already,
// where the name stood given before the cut.
TEST(WindowsHostTest, AFileMadeFromAHiddenOneIsHiddenWhetherItsNameStoodOrNot) {
  TempDir dir;
  InDirectory in(dir.path());
  WriteBytes(dir / "3RDPARTY.DAT", "list");
  WriteBytes(dir / "STOOD.QVX", "left by a stopped run");
  const std::wstring list = (dir / "3RDPARTY.DAT").wstring();
  ASSERT_TRUE(SetFileAttributesW(list.c_str(), FILE_ATTRIBUTE_HIDDEN));
  for (const char* name : {"NewParty.qvx", "Stood.Qvx"}) {
    FileHandle model = kNoFile, made = kNoFile;
    ASSERT_EQ(FileOpen("3rdparty.dat", Access::Read, model), 0);
    ASSERT_EQ(FileCreate(name, made, model), 0);
    EXPECT_EQ(FileClose(made), 0);
    EXPECT_EQ(FileClose(model), 0);
    std::uint8_t attributes = 0;
    ASSERT_EQ(FileAttributes(name, attributes), 0);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN) << name;
    EXPECT_EQ(ReadBytes(dir / (std::string(name) == "Stood.Qvx" ? "STOOD.QVX" : name)), "");
  }
}

// The other process of the lock tests: this program, run with this test
// alone, which takes the lock the environment names in the directory it
// names and ends with the lock's answer (a lock taken goes with it).
TEST(WindowsHostTest, LockInAnotherProcess) {
  const char* what = std::getenv("ZELQ_LOCK_CHILD");
  if (what == nullptr) GTEST_SKIP() << "started by the lock tests only";
  const std::string_view spec(what);
  InDirectory in(fs::path(std::string(spec.substr(spec.find('|') + 1))));
  std::exit(spec.starts_with("run|") ? LockRun({}) : LockListDirectory("3rdparty.dat"));
}

// The answer of the other process: "run" takes the run's lock in `dir`,
// "list" the lock of a list there.
DWORD LockInAnotherProcess(const std::string& lock, const fs::path& dir) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" --gtest_filter=WindowsHostTest.LockInAnotherProcess";
  SetEnvironmentVariableA("ZELQ_LOCK_CHILD", (lock + "|" + dir.string()).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &process);
  SetEnvironmentVariableA("ZELQ_LOCK_CHILD", nullptr);
  EXPECT_TRUE(started);
  if (!started) return 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return code;
}

// Each lock keeps the other process from the directory, whichever lock it
// asks for (a list's after its wait), and a list's lock let go is free.
TEST(WindowsHostTest, ARunsLocksKeepAnotherProcessFromTheirDirectories) {
  TempDir dir, list;
  InDirectory in(dir.path());
  ASSERT_EQ(LockRun({}), 0);
  ASSERT_EQ(LockListDirectory((list.path() / "3rdparty.dat").string()), 0);
  for (const fs::path& held : {dir.path(), list.path()}) {
    SCOPED_TRACE(held.string());
    EXPECT_EQ(LockInAnotherProcess("run", held), 5u);
    EXPECT_EQ(LockInAnotherProcess("list", held), 5u);
  }
  UnlockListDirectory();
  EXPECT_EQ(LockInAnotherProcess("list", list.path()), 0u);
  EXPECT_EQ(LockInAnotherProcess("run", dir.path()), 5u);
}

TEST(WindowsHostTest, TheProgramPathIsInDosForm) {
  std::string path = ProgramPath();
  EXPECT_EQ(path.substr(1, 2), ":\\");
  EXPECT_TRUE(path.ends_with(ProgramFileName("\\zelq-portable-tests"))) << path;
  EXPECT_EQ(path.find('/'), std::string::npos);
}

}  // namespace
}  // namespace zelq::host
