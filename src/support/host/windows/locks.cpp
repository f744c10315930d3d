#include <windows.h>

#include <cstdio>
#include <string>

#include "support/host/files.hpp"
#include "support/host/windows/door.hpp"
#include "support/host/windows/errors.hpp"
#include "support/host/windows/names.hpp"
#include "support/host/windows/system.hpp"

namespace zelq::host::windows {

using windows::win32;
namespace {

using windows::LastDosCode;

struct Identity {
  DWORD volume = 0, indexHigh = 0, indexLow = 0;
  bool operator==(const Identity&) const = default;
};

// What the run's lock holds: a directory it covers is not locked again.
// Each directory stays open while its lock is held, sharing everything: a
// directory removed meanwhile keeps its file number, which a directory made
// since would otherwise be given, and with it this lock.
Identity runDirectories[2];
HANDLE runHandles[2];
int runCount = 0;
HANDLE listLock = nullptr, listDirectory = nullptr;

bool HeldByRun(const Identity& identity) {
  for (int i = 0; i < runCount; ++i) {
    if (runDirectories[i] == identity) return true;
  }
  return false;
}

// The directory, open for its attributes only, and its volume and file
// number, which stay with it wherever it is moved.
int OpenDirectory(const std::wstring& path, Identity& identity, HANDLE& directory) {
  directory = win32.CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) {
    directory = nullptr;
    // A directory that is not there is a path not found, as a name in it is.
    int code = LastDosCode();
    return code == 2 ? 3 : code;
  }
  BY_HANDLE_FILE_INFORMATION state{};
  int code = win32.GetFileInformationByHandle(directory, &state) ? 0 : LastDosCode();
  if (code == 0 && !(state.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) code = 3;
  identity = {state.dwVolumeSerialNumber, state.nFileIndexHigh, state.nFileIndexLow};
  if (code != 0) {
    win32.CloseHandle(directory);
    directory = nullptr;
  }
  return code;
}

// A kernel object named after the directory: it lives exactly as long as a
// process holds it and leaves nothing on disk. One whose holder died is
// abandoned and taken: what that run left is the next run's input, as after
// any stop.
int TakeLock(const Identity& identity, DWORD milliseconds, HANDLE& lock) {
  wchar_t name[64];
  std::swprintf(name, 64, L"Global\\zelq-upgrade-%08lX-%08lX%08lX", identity.volume,
                identity.indexHigh, identity.indexLow);
  lock = win32.CreateMutexW(nullptr, FALSE, name);
  // Denied: another user's run made it, and holds it or is about to.
  if (lock == nullptr) return win32.GetLastError() == ERROR_ACCESS_DENIED ? 5 : LastDosCode();
  DWORD waited = win32.WaitForSingleObject(lock, milliseconds);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return 0;
  int code = waited == WAIT_TIMEOUT ? 5 : LastDosCode();
  win32.CloseHandle(lock);
  lock = nullptr;
  return code;
}

// The directory's lock, and the directory kept open with it; nothing kept
// where the run's lock covers it already or the lock is not had.
int LockDirectory(const std::wstring& path, DWORD milliseconds, HANDLE& lock, HANDLE& directory,
                  Identity& identity) {
  if (int code = OpenDirectory(path, identity, directory)) return code;
  int code = HeldByRun(identity) ? 0 : TakeLock(identity, milliseconds, lock);
  if (lock == nullptr) {
    win32.CloseHandle(directory);
    directory = nullptr;
  }
  return code;
}

// Kept to the end: the system lets the lock go however the process ends.
int LockForTheRun(const std::wstring& path) {
  HANDLE lock = nullptr, directory = nullptr;
  Identity identity;
  if (int code = LockDirectory(path, 0, lock, directory, identity)) return code;
  if (lock == nullptr) return 0;
  runHandles[runCount] = directory;
  runDirectories[runCount++] = identity;
  return 0;
}

}  // namespace

// A program directory that no DOS name reaches holds nothing the run can change.
int LockRun(std::string_view programDir) {
  if (int code = LockForTheRun(L".")) return code;
  windows::WideName name;
  int code = programDir.empty() ? 0 : windows::ResolveName(programDir, name);
  if (code == 0 && !programDir.empty()) code = LockForTheRun(name.path);
  return Absent(code) ? 0 : code;
}

int LockListDirectory(std::string_view listName) {
  UnlockListDirectory();
  windows::WideName name;
  if (int code = windows::ResolveName(listName, name)) return code;
  // The full name's directory, with its separator: a drive's root needs it.
  std::wstring directory = name.path.substr(0, name.path.rfind(L'\\') + 1);
  Identity identity;
  return LockDirectory(directory, kListLockWaitSeconds * 1000, listLock, listDirectory, identity);
}

void UnlockListDirectory() {
  if (listLock == nullptr) return;
  win32.ReleaseMutex(listLock);
  win32.CloseHandle(listLock);
  win32.CloseHandle(listDirectory);
  listLock = listDirectory = nullptr;
}

}  // namespace zelq::host::windows
