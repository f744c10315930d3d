#include <windows.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <stdexcept>

#include "testing/process.hpp"

namespace zelq::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The variable that tells a test program started by RunInChild which of the
// running test's calls is its own.
constexpr char kTurnVariable[] = "ZELQ_RUN_IN_CHILD";
// Its status when the test ended without coming to that call: beyond any
// status a body gives, and no exception code.
constexpr DWORD kTurnNotReached = 0x2EC0DE;

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": error " + std::to_string(GetLastError()));
}

// Text as the started program's C runtime reads its arguments: in the ANSI
// code page, so that its argv holds the bytes the test gave.
std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), size);
  return wide;
}

// One argument as CommandLineToArgvW and the C runtime take it back: quoted
// where it is empty or holds a blank or a quote; backslashes doubled only
// where a quote follows them, the closing one included.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L'"';
}

// The program's own name is read up to its closing quote, backslashes and
// all, and a Windows name holds no quote.
std::wstring CommandLine(const std::vector<std::string>& argv) {
  std::wstring line = L"\"" + Wide(argv.at(0)) + L"\"";
  for (std::size_t i = 1; i < argv.size(); ++i) line += L" " + Quoted(Wide(argv[i]));
  return line;
}

struct Pipe {
  HANDLE read = nullptr, write = nullptr;
};

Pipe MakePipe() {
  Pipe ends;
  if (!CreatePipe(&ends.read, &ends.write, nullptr, 0)) Fail("CreatePipe");
  return ends;
}

void Close(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// The test's environment with `added` ("NAME=value"), without GoogleTest's
// own variables (shards, output files), which belong to this run alone.
std::wstring EnvironmentWith(const std::string& added) {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    if (std::wcsncmp(entry, L"GTEST_", 6) != 0) block.append(entry).push_back(L'\0');
  }
  FreeEnvironmentStringsW(strings);
  block.append(Wide(added)).push_back(L'\0');
  return block;
}

// Starts `argv` with the given standard handles. The process inherits
// inheritable copies of them, made and closed under a lock, so that no
// program started meanwhile holds another's pipe open.
HANDLE Start(const std::vector<std::string>& argv, const std::filesystem::path& directory,
             HANDLE input, HANDLE output, HANDLE error = GetStdHandle(STD_ERROR_HANDLE),
             std::wstring* environment = nullptr) {
  static std::mutex starting;
  std::lock_guard<std::mutex> one(starting);
  HANDLE self = GetCurrentProcess();
  auto inheritable = [self](HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
      DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
  };
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(input);
  startup.hStdOutput = inheritable(output);
  startup.hStdError = inheritable(error);
  std::wstring command = CommandLine(argv);
  const std::wstring program = Wide(argv[0]);
  const std::wstring cwd = directory.wstring();
  PROCESS_INFORMATION process{};
  // Wine on a loaded machine now and then fails a start with
  // ERROR_INTERNAL_ERROR before the program runs a line: made again, a few
  // times at most.
  bool started = false;
  DWORD refusal = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) Sleep(50);
    started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                             environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0,
                             environment != nullptr ? environment->data() : nullptr,
                             cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
    refusal = GetLastError();
    if (started || refusal != ERROR_INTERNAL_ERROR) break;
  }
  Close(startup.hStdInput);
  Close(startup.hStdOutput);
  Close(startup.hStdError);
  if (!started) {
    SetLastError(refusal);
    Fail(("CreateProcessW " + argv[0]).c_str());
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

// In a test program started by RunInChild: which call is its own, and its
// standard output, put aside at the start so that the test framework's own
// lines go to standard error and only the body's reach the collector. What
// the framework says there (the calls passed over fail their checks) is
// shown only where the child never came to its call.
struct Turn {
  int call = -1;  // none: not started by RunInChild
  HANDLE output = nullptr;
  bool reached = false;
};

Turn& TheTurn() {
  static Turn turn;
  return turn;
}

// Before main: GoogleTest writes from its start on.
[[maybe_unused]] const bool kTakesItsTurn = [] {
  const char* call = std::getenv(kTurnVariable);
  if (call == nullptr) return false;
  Turn& turn = TheTurn();
  turn.call = std::atoi(call);
  // Nothing that this program starts is a child of RunInChild.
  _putenv_s(kTurnVariable, "");
  SetEnvironmentVariableA(kTurnVariable, nullptr);
  // A copy: moving the C runtime's descriptor 1 closes the handle under it.
  DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(),
                  &turn.output, 0, FALSE, DUPLICATE_SAME_ACCESS);
  _dup2(_fileno(stderr), _fileno(stdout));
  SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
  std::atexit([] {
    if (!TheTurn().reached) _exit(static_cast<int>(kTurnNotReached));
  });
  return true;
}();

// Counts the RunInChild calls of each test, in this run and in a child's.
class CallsOfTheTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { count = 0; }
  int count = 0;
};

int NextCall() {
  static CallsOfTheTest* const calls = [] {
    auto* listener = new CallsOfTheTest;
    ::testing::UnitTest::GetInstance()->listeners().Append(listener);
    return listener;
  }();
  return calls->count++;
}

[[noreturn]] void TakeTurn(const std::function<void()>& body) {
  Turn& turn = TheTurn();
  turn.reached = true;
  std::fflush(stdout);
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), turn.output, GetCurrentProcess(), &copy, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  _dup2(_open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY), _fileno(stdout));
  SetStdHandle(STD_OUTPUT_HANDLE, turn.output);
  body();
  std::fflush(stdout);
  _exit(0);
}

// A file for what a child's test framework says, gone once closed.
HANDLE SaidFile() {
  wchar_t directory[MAX_PATH], name[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, directory) || !GetTempFileNameW(directory, L"zlq", 0, name))
    Fail("GetTempFileNameW");
  HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("CreateFileW for a child's messages");
  return file;
}

std::string Said(HANDLE file) {
  std::string text;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char bytes[4096];
  for (DWORD got = 0; ReadFile(file, bytes, sizeof bytes, &got, nullptr) && got > 0;)
    text.append(bytes, got);
  return text;
}

std::filesystem::path ThisProgram() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

}  // namespace

Child::Child(const Launch& launch) {
  if (launch.onTerminal || launch.asJob)
    throw std::logic_error("no terminal and no job for a program on Windows");
  Pipe in = MakePipe(), out = MakePipe();
  HANDLE file = nullptr;
  if (!launch.standardOutput.empty()) {
    file = CreateFileW(launch.standardOutput.c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("CreateFileW for standard output");
  }
  try {
    process_ = Start(launch.argv, launch.directory, in.read, file != nullptr ? file : out.write);
  } catch (...) {
    for (HANDLE* handle : {&in.read, &in.write, &out.read, &out.write, &file}) Close(*handle);
    throw;
  }
  Close(in.read);
  Close(out.write);
  Close(file);
  input_ = in.write;
  output_ = out.read;
}

Child::~Child() {
  if (process_ != nullptr) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
  }
  Close(process_);
  Close(input_);
  Close(output_);
}

void Child::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD put = 0;
    if (!WriteFile(input_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
        put == 0) {
      ADD_FAILURE() << "cannot write to the program: error " << GetLastError();
      return;
    }
    bytes.remove_prefix(put);
  }
}

void Child::CloseInput() { Close(input_); }

// An anonymous pipe cannot be waited for: it is looked at, a millisecond
// apart, until something or its end comes.
bool Child::Read(std::string& into, int milliseconds) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available > 0) {
      char bytes[4096];
      DWORD got = 0;
      if (!ReadFile(output_, bytes, std::min<DWORD>(available, sizeof bytes), &got, nullptr) ||
          got == 0)
        return false;
      into.append(bytes, got);
      return true;
    }
    if (milliseconds >= 0 && Clock::now() >= deadline) return false;
    Sleep(1);
  }
}

Status Child::Wait(const std::function<void()>& meanwhile, std::chrono::seconds patience) {
  const auto deadline = Clock::now() + patience;
  while (WaitForSingleObject(process_, 1) == WAIT_TIMEOUT) {
    if (Clock::now() > deadline) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, INFINITE);
      Close(process_);
      ADD_FAILURE() << "the program did not end";
      return -1;
    }
    meanwhile();
  }
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  PROCESS_MEMORY_COUNTERS memory{};
  if (GetProcessMemoryInfo(process_, &memory, sizeof memory))
    peakKib_ = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  Close(process_);
  return static_cast<Status>(code);
}

Ended RunInChild(const std::function<void()>& body) {
  const int call = NextCall();
  if (TheTurn().call >= 0) {
    if (call == TheTurn().call) TakeTurn(body);
    return {};  // an earlier call's, run by a child of its own
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) throw std::logic_error("RunInChild outside a test");
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::wstring environment = EnvironmentWith(std::string(kTurnVariable) + "=" +
                                             std::to_string(call));
  HANDLE said = SaidFile();
  Pipe out = MakePipe();
  HANDLE process = nullptr;
  try {
    process = Start({ThisProgram().string(), filter}, {}, nullptr, out.write, said, &environment);
  } catch (...) {
    for (HANDLE* handle : {&out.read, &out.write, &said}) Close(*handle);
    throw;
  }
  Close(out.write);
  Ended ended;
  char bytes[4096];
  for (DWORD got = 0; ReadFile(out.read, bytes, sizeof bytes, &got, nullptr) && got > 0;)
    ended.output.append(bytes, got);
  Close(out.read);
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  Close(process);
  if (code == kTurnNotReached) {
    ADD_FAILURE() << "the test, run again for call " << call << ", never came to it:\n"
                  << Said(said);
    Close(said);
    return {};
  }
  Close(said);
  ended.status = static_cast<Status>(code);
  return ended;
}

}  // namespace zelq::testing
