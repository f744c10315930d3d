// The Windows host's own rules, under Wine: device names, the read-only
// attribute checked by the host, names past the old 260-character limit,
// code page 437 in names, files with other names replaced, the locks, a
// file another process holds for a moment or for good, a failed look that
// is no missing file, a listing that ends at once.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/host/files.hpp"
#include "support/host/process.hpp"
#include "support/host/windows/system.hpp"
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

// A look at INTO.DAT that fails, the drive not ready, as any other name's
// look goes on.
struct IntoNotReady {
  static DWORD WINAPI Look(LPCWSTR path) {
    if (!std::wstring_view(path).ends_with(L"\\INTO.DAT")) return ::GetFileAttributesW(path);
    ::SetLastError(ERROR_NOT_READY);
    return INVALID_FILE_ATTRIBUTES;
  }
  IntoNotReady() { windows::win32.GetFileAttributesW = Look; }
  ~IntoNotReady() { windows::win32.GetFileAttributesW = ::GetFileAttributesW; }
};

// Whose the file is that a run would write is told only of a file that is
// there or missing: a look that fails is its code, never a file gone whose
// directory's owner would be weighed instead.
TEST(WindowsHostTest, TheOwnersOfAFileThatCannotBeLookedAtAreNotTold) {
  TempDir dir;
  InDirectory in(dir.path());
  WriteBytes(dir / "FROM.DAT", "from");
  WriteBytes(dir / "INTO.DAT", "into");
  Owners owners;
  EXPECT_EQ(OwnerCouldWrite("From.dat", "Gone.dat", owners), 0);
  EXPECT_TRUE(owners.intoMissing);
  IntoNotReady notReady;
  owners = {};
  EXPECT_EQ(OwnerCouldWrite("From.dat", "INTO.DAT", owners), 152);
  EXPECT_FALSE(owners.intoMissing);
}

// Every listing answered with `error`. Wine's listing ends so before its
// first entry (ERROR_NO_MORE_FILES) where the entries it read are gone
// before it looks at them: another run's replacement of a list renamed over
// it, or a Unix link that leads nowhere, which no Windows call can make.
struct ListingsFail {
  static inline DWORD error = 0;
  static HANDLE WINAPI List(LPCWSTR, FINDEX_INFO_LEVELS, LPVOID, FINDEX_SEARCH_OPS, LPVOID,
                            DWORD) {
    ::SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  explicit ListingsFail(DWORD answer) {
    error = answer;
    windows::win32.FindFirstFileExW = List;
  }
  ~ListingsFail() { windows::win32.FindFirstFileExW = ::FindFirstFileExW; }
};

// A listing that ends before its first entry holds no twins: the check of
// a name a run changes goes on. One that fails to list is its code.
TEST(WindowsHostTest, AListingThatEndsBeforeItsFirstEntryHoldsNoTwins) {
  TempDir dir;
  InDirectory in(dir.path());
  const struct {
    DWORD error;
    int code;
  } cases[] = {{ERROR_NO_MORE_FILES, 0}, {ERROR_FILE_NOT_FOUND, 0}, {ERROR_NOT_READY, 152}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ListingsFail fails(c.error);
    RefusedEntry refused;
    EXPECT_EQ(RefusedEntryAt("NewList.Qvx", refused), c.code);
  }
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

// The answer of the other process: "run" takes the run's lock in `dir`,
// "list" the lock of a list there.
DWORD LockInAnotherProcess(const std::string& lock, const fs::path& dir) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\"";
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

// A directory removed while this process holds its lock keeps its file
// number until the lock goes: a directory made since beside it, given that
// number, would be refused as if it were the one held (Wine's file numbers
// are the inodes, which ext4 gives again at once).
TEST(WindowsHostTest, ADirectoryMadeAfterAHeldOneIsRemovedIsNotHeld) {
  auto held = std::make_unique<TempDir>();
  {
    InDirectory in(held->path());
    ASSERT_EQ(LockRun({}), 0);
  }
  held.reset();
  for (int made = 0; made < 3; ++made) {
    const TempDir dir;
    EXPECT_EQ(LockInAnotherProcess("run", dir.path()), 0u) << made;
  }
}

// Another process holding `file`, sharing nothing with anyone, until told
// to let go or until it is ended.
class Holder {
 public:
  explicit Holder(const fs::path& file) {
    const std::string events = "zelq-hold-" + std::to_string(GetCurrentProcessId());
    held_ = CreateEventA(nullptr, TRUE, FALSE, (events + "-held").c_str());
    go_ = CreateEventA(nullptr, TRUE, FALSE, (events + "-go").c_str());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\"";
    SetEnvironmentVariableA("ZELQ_HOLD_CHILD", (events + "|" + file.string()).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &process_);
    SetEnvironmentVariableA("ZELQ_HOLD_CHILD", nullptr);
    HANDLE either[] = {held_, process_.hProcess};
    holds_ = started_ && WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0;
  }
  ~Holder() {
    if (started_) {
      TerminateProcess(process_.hProcess, 0);
      WaitForSingleObject(process_.hProcess, INFINITE);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CloseHandle(held_);
    CloseHandle(go_);
  }
  bool holds() const { return holds_; }
  // Lets go of the file; returns once the process has.
  void LetGo() {
    SetEvent(go_);
    WaitForSingleObject(process_.hProcess, INFINITE);
  }

 private:
  HANDLE held_ = nullptr, go_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool started_ = false, holds_ = false;
};

// The host's waits between refusals, summed; with `holder`, the first wait
// is where that holder lets go: a virus scanner done with the file.
struct Waits {
  static inline Holder* holder = nullptr;
  static inline DWORD total = 0;
  static inline int count = 0;
  static void WINAPI Sleep(DWORD milliseconds) {
    if (count++ == 0 && holder != nullptr) holder->LetGo();
    total += milliseconds;
  }
  explicit Waits(Holder* letsGo) {
    holder = letsGo;
    total = 0;
    count = 0;
    windows::win32.Sleep = Sleep;
  }
  ~Waits() { windows::win32.Sleep = ::Sleep; }
};

struct SharingCase {
  const char* name;
  std::function<int()> call;
  const char* after;  // the file's bytes once the call succeeded; nullptr: gone
};

const SharingCase kSharingCases[] = {
    {"erase", [] { return FileErase("Players.Qvx"); }, nullptr},
    {"erase if present", [] { return FileEraseIfPresent("Players.Qvx"); }, nullptr},
    {"open", [] { return OpenAndClose("Players.Qvx", Access::ReadWrite); }, "old data"},
    {"create over", [] { return WriteFileNamed("Players.Qvx", "new data"); }, "new data"},
};

// Each call on a PLAYERS.QVX that another process holds, which lets go at
// the host's first wait where `letsGo`; `check` sees the call's code and
// the waits, the holder still there.
void OnAHeldFile(bool letsGo, const std::function<void(int code, const Waits& waits)>& check) {
  for (const SharingCase& c : kSharingCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    InDirectory in(dir.path());
    WriteBytes(dir / "PLAYERS.QVX", "old data");
    {
      Holder holder(dir / "PLAYERS.QVX");
      ASSERT_TRUE(holder.holds());
      Waits waits(letsGo ? &holder : nullptr);
      check(c.call(), waits);
    }
    const char* after = letsGo ? c.after : "old data";
    if (after == nullptr) {
      EXPECT_FALSE(fs::exists(dir / "PLAYERS.QVX"));
    } else {
      EXPECT_EQ(ReadBytes(dir / "PLAYERS.QVX"), after);
    }
  }
}

TEST(WindowsHostTest, AFileHeldForAMomentIsTriedAgainUntilItIsFree) {
  OnAHeldFile(true, [](int code, const Waits& waits) {
    EXPECT_EQ(code, 0);
    EXPECT_GE(waits.count, 1);
  });
}

TEST(WindowsHostTest, AFileHeldForGoodFailsWith5AfterASecondOfTries) {
  OnAHeldFile(false, [](int code, const Waits& waits) {
    EXPECT_EQ(code, 5);
    EXPECT_EQ(waits.total, 1000u);
  });
}

// What no other process explains is not waited for.
TEST(WindowsHostTest, ARefusalThatNoHolderExplainsIsNotTriedAgain) {
  TempDir dir;
  InDirectory in(dir.path());
  fs::create_directory(dir / "QUOR1");
  WriteBytes(dir / "PLAYERS.QVX", "old data");
  testing::MakeReadOnly(dir / "PLAYERS.QVX");
  Waits waits(nullptr);
  EXPECT_EQ(OpenAndClose("QUOR1", Access::Read), 5);
  EXPECT_EQ(OpenAndClose("NOFILE.QVX", Access::Read), 2);
  EXPECT_EQ(FileErase("Players.Qvx"), 5);
  EXPECT_EQ(waits.count, 0);
}

TEST(WindowsHostTest, TheProgramPathIsInDosForm) {
  std::string path = ProgramPath();
  EXPECT_EQ(path.substr(1, 2), ":\\");
  EXPECT_TRUE(path.ends_with(ProgramFileName("\\zelq-portable-tests"))) << path;
  EXPECT_EQ(path.find('/'), std::string::npos);
}

// The other processes of the lock and sharing tests are this program,
// started with its part in the environment: before any test it plays it and
// ends. ZELQ_LOCK_CHILD="run|DIR" or "list|DIR" takes that lock in DIR and
// ends with the lock's answer (a lock taken goes with it);
// ZELQ_HOLD_CHILD="EVENTS|FILE" opens FILE sharing nothing, tells that it
// holds it, and lets go when told.
class AnotherProcess : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* what = std::getenv("ZELQ_LOCK_CHILD")) {
      const std::string_view spec(what);
      InDirectory in(fs::path(std::string(spec.substr(spec.find('|') + 1))));
      std::exit(spec.starts_with("run|") ? LockRun({}) : LockListDirectory("3rdparty.dat"));
    }
    if (const char* what = std::getenv("ZELQ_HOLD_CHILD")) {
      const std::string_view spec(what);
      const std::string events(spec.substr(0, spec.find('|')));
      const fs::path file(std::string(spec.substr(spec.find('|') + 1)));
      HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (held == INVALID_HANDLE_VALUE) std::exit(1);
      SetEvent(OpenEventA(EVENT_MODIFY_STATE, FALSE, (events + "-held").c_str()));
      WaitForSingleObject(OpenEventA(SYNCHRONIZE, FALSE, (events + "-go").c_str()), INFINITE);
      CloseHandle(held);
      std::exit(0);
    }
  }
};

const auto* const kAnotherProcess = ::testing::AddGlobalTestEnvironment(new AnotherProcess);

}  // namespace
}  // namespace zelq::host
