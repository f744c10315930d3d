// The upgrade with the Windows host's call table under the test's control,
// for the walk under Wine (reliability/faults/call_faults.hpp tells the
// environment; an error is a GetLastError number). The end at a call is
// TerminateProcess, as a kill would end it. Only the calls of the program's
// own thread count: the plain stream's reader thread reads standard input
// while the program waits for its answer, on a thread of its own.
#include <windows.h>

#include "reliability/faults/call_faults.hpp"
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
  mainThread = GetCurrentThreadId();
  Install();
  return faults::RunUpgrade(kNames, {OnMainThread, SetError, End, "ExitProcess"});
}
