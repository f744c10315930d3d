// The upgrade with the Windows host's call table under the test's control,
// for the walk under Wine (reliability/faults/call_faults.hpp tells the
// environment; an error is a GetLastError number). The end at a call is
// TerminateProcess, as a kill would end it. Only the calls of the program's
// own thread count: the plain stream's reader thread reads standard input
// while the program waits for its answer, on a thread of its own.
#include <windows.h>

#include <cstring>

#include "reliability/faults/call_faults.hpp"
#include "support/host/host.hpp"
#include "support/host/windows/errors.hpp"
#include "support/host/windows/system.hpp"

namespace {

namespace faults = zelq::faults;
using zelq::host::windows::SystemCalls;
using zelq::host::windows::win32;

const SystemCalls original = win32;  // the system's own, called through
DWORD mainThread = 0;

#define ZELQ_CALL_NAME(name, ...) #name,
const char* const kNames[] = {ZELQ_WINDOWS_CALLS(ZELQ_CALL_NAME, ZELQ_CALL_NAME)};
#undef ZELQ_CALL_NAME

bool OnMainThread() { return GetCurrentThreadId() == mainThread; }

void SetError(unsigned long error) { SetLastError(static_cast<DWORD>(error)); }

// The calls that only look at the tree, the process or the console; a write
// changes a file only on a disk's handle, an open only where it may make,
// write or delete. Every other call may change the tree, a call added to
// the table among them.
bool Changes(int call, const faults::CallArguments& arguments) {
  const char* name = kNames[call];
  if (std::strcmp(name, "WriteFile") == 0)
    return original.GetFileType(reinterpret_cast<HANDLE>(arguments[0])) == FILE_TYPE_DISK;
  if (std::strcmp(name, "CreateFileW") == 0)
    return (arguments[1] & (GENERIC_WRITE | GENERIC_ALL | DELETE | FILE_WRITE_DATA |
                            FILE_APPEND_DATA)) != 0 ||
           arguments[4] != OPEN_EXISTING;
  for (const char* looks :
       {"ReadFile", "SetFilePointerEx", "CloseHandle", "GetFileAttributesW", "GetFileType",
        "GetFileInformationByHandle", "GetFinalPathNameByHandleW", "GetFullPathNameW",
        "GetModuleFileNameW", "MultiByteToWideChar", "CreateMutexW", "ReleaseMutex",
        "WaitForSingleObject", "WaitForMultipleObjects", "SignalObjectAndWait", "CreateEventW",
        "SetEvent", "ResetEvent", "CreateThread", "GetStdHandle", "GetConsoleMode",
        "SetConsoleMode", "SetConsoleCtrlHandler", "GetConsoleScreenBufferInfo",
        "SetConsoleCursorPosition", "WriteConsoleW", "FillConsoleOutputCharacterW",
        "FillConsoleOutputAttribute", "ScrollConsoleScreenBufferW", "ReadConsoleInputW",
        "FlushConsoleInputBuffer", "GetLastError", "SetErrorMode", "SetUnhandledExceptionFilter",
        "GetTickCount64", "Sleep", "ExitProcess"}) {
    if (std::strcmp(name, looks) == 0) return false;
  }
  return true;
}

void Codes(unsigned long error, int (&codes)[4]) {
  using zelq::host::windows::DosCode;
  using zelq::host::windows::Transfer;
  codes[0] = DosCode(error);
  codes[1] = DosCode(error, Transfer::Write);
  codes[2] = DosCode(error, Transfer::Read);
  codes[3] = DosCode(error, Transfer::Flush);
}

[[noreturn]] void End(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  __builtin_unreachable();
}

void WINAPI LoggedExit(UINT status) {
  faults::Exiting();
  original.ExitProcess(status);
}

void Install() {
#define ZELQ_FAILING(name, fails) faults::Fail<original, &SystemCalls::name>(win32, fails);
#define ZELQ_STEADY(name) faults::Keep<original, &SystemCalls::name>(win32);
  ZELQ_WINDOWS_CALLS(ZELQ_FAILING, ZELQ_STEADY)
#undef ZELQ_FAILING
#undef ZELQ_STEADY
  win32.ExitProcess = LoggedExit;
}

}  // namespace

int main() {
  zelq::host::Use(zelq::host::SystemHost());
  mainThread = GetCurrentThreadId();
  Install();
  return faults::RunUpgrade(kNames, {OnMainThread, SetError, End, "ExitProcess", Changes, Codes});
}
