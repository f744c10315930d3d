// The upgrade with the Windows host's call table under the test's control,
// for the walk under Wine. The environment tells what to do:
//   ZELQ_CALL_FAULT="CreateFileW 7 32"  fails the 7th CreateFileW with error 32;
//   ZELQ_CALL_FAULT="WriteFile 3 end"   ends the process at the 3rd WriteFile,
//                                       as a kill would, with status 240;
//   ZELQ_CALL_LOG=file                  writes the name of every call made,
//                                       in order, one a line, at the end.
// Only the calls of the program's own thread count: the plain stream's
// reader thread reads standard input at moments of its own.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/host/windows/system.hpp"
#include "upgrade/dialogue.hpp"

namespace {

using zelq::host::windows::SystemCalls;
using zelq::host::windows::win32;

constexpr UINT kEndedAtACall = 240;

#define ZELQ_CALL_NAME(name, ...) #name,
const char* const kNames[] = {ZELQ_WINDOWS_CALLS(ZELQ_CALL_NAME, ZELQ_CALL_NAME)};
#undef ZELQ_CALL_NAME
constexpr int kCalls = static_cast<int>(std::size(kNames));

const SystemCalls original = win32;  // the system's own, called through
DWORD mainThread = 0;
int faultCall = -1;
long faultNth = 0;
bool endThere = false;
DWORD faultError = 0;
long made[kCalls] = {};
std::vector<int> order;
const char* logFile = nullptr;

int Index(const char* name) {
  for (int i = 0; i < kCalls; ++i) {
    if (std::strcmp(kNames[i], name) == 0) return i;
  }
  return -1;
}

// Counts the call; true when it is the one to fail. Ends the process at
// the one to end at: nothing more reaches the disk, what was written stays.
bool Due(int call) {
  if (GetCurrentThreadId() != mainThread) return false;
  order.push_back(call);
  if (++made[call] != faultNth || call != faultCall) return false;
  if (endThere) TerminateProcess(GetCurrentProcess(), kEndedAtACall);
  return true;
}

// An entry's stand-in: its place among the calls, and what it answers when
// it fails.
template <auto Entry, typename Function>
struct Faulty;

template <auto Entry, typename Result, typename... Arguments>
struct Faulty<Entry, Result (*)(Arguments...)> {
  static inline int call = -1;
  static inline Result failure{};
  static Result WINAPI Run(Arguments... arguments) {
    if (Due(call)) {
      SetLastError(faultError);
      return failure;
    }
    return (original.*Entry)(arguments...);
  }
};

template <auto Entry, typename Function>
struct Steady;

template <auto Entry, typename Result, typename... Arguments>
struct Steady<Entry, Result (*)(Arguments...)> {
  static inline int call = -1;
  static Result WINAPI Run(Arguments... arguments) {
    Due(call);
    return (original.*Entry)(arguments...);
  }
};

void WriteLog() {
  if (logFile == nullptr) return;
  if (std::FILE* log = std::fopen(logFile, "w")) {
    for (int call : order) std::fprintf(log, "%s\n", kNames[call]);
    std::fclose(log);
  }
}

// The end writes the log first.
void WINAPI LoggedExit(UINT status) {
  Due(Index("ExitProcess"));
  WriteLog();
  original.ExitProcess(status);
}

int Install() {
  mainThread = GetCurrentThreadId();
  logFile = std::getenv("ZELQ_CALL_LOG");
  if (const char* fault = std::getenv("ZELQ_CALL_FAULT")) {
    char name[64] = {}, what[16] = {};
    if (std::sscanf(fault, "%63s %ld %15s", name, &faultNth, what) != 3) return 1;
    faultCall = Index(name);
    endThere = std::strcmp(what, "end") == 0;
    faultError = endThere ? 0 : static_cast<DWORD>(std::strtoul(what, nullptr, 10));
    if (faultCall < 0 || faultNth < 1) return 1;
  }
  int call = 0;
#define ZELQ_FAILING(name, fails)                                    \
  {                                                                  \
    using Entry = Faulty<&SystemCalls::name, decltype(win32.name)>; \
    Entry::call = call++;                                            \
    Entry::failure = fails;                                          \
    win32.name = Entry::Run;                                         \
  }
#define ZELQ_STEADY(name)                                            \
  {                                                                  \
    using Entry = Steady<&SystemCalls::name, decltype(win32.name)>; \
    if (faultCall == call && !endThere) return 1;                    \
    Entry::call = call++;                                            \
    win32.name = Entry::Run;                                         \
  }
  ZELQ_WINDOWS_CALLS(ZELQ_FAILING, ZELQ_STEADY)
#undef ZELQ_FAILING
#undef ZELQ_STEADY
  win32.ExitProcess = LoggedExit;
  return 0;
}

}  // namespace

int main() {
  if (Install() != 0) {
    std::fputs("ZELQ_CALL_FAULT: name, number, error or end\n", stderr);
    return 2;
  }
  zelq::RunUpgrade();
}
