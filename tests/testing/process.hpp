// The one way the tests start a program: without any terminal (pipes for its
// standard input and output, on POSIX in a new session) on every host, in a
// directory of its choice, its output and status collected; and on POSIX
// also on a pseudo-terminal, as a shell's job, and signalled.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#include <sys/types.h>
#include <termios.h>
#endif

namespace zelq::testing {

// Exit status, or on POSIX 128 + the signal that ended the program, or -1
// when it did not end in time (it is then killed).
using Status = int;

struct Launch {
  std::vector<std::string> argv;     // argv[0] is the program's path
  std::filesystem::path directory;   // empty: the test's own
  bool onTerminal = false;           // POSIX: a pseudo-terminal of `columns` by `rows`
  int columns = 80;
  int rows = 25;
  std::filesystem::path standardOutput;  // empty: the terminal or the pipe
  // POSIX: on the terminal, in a process group of its own in the foreground,
  // under a session leader that waits for it, as a shell runs a job: only
  // then does the system stop it on SIGTSTP.
  bool asJob = false;
  // POSIX: on the terminal, the TERM the program finds; empty: none.
  std::string term = "xterm";
};

// A started program; killed when it has not been waited for. One that
// cannot be started ends with 127 on POSIX; on Windows the start throws, the
// system's error in its text.
class Child {
 public:
  explicit Child(const Launch& launch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // To its standard input, or typed at its terminal.
  void Write(std::string_view bytes);
  void CloseInput();  // without a terminal only: the end of its input
  // Appends what came within `milliseconds` (-1: however long it takes);
  // false when nothing came.
  bool Read(std::string& into, int milliseconds);
  // Waits for the end, with `meanwhile` called between looks, and kills the
  // program when it does not come within `patience` (long enough for a
  // loaded machine; only a failing test waits it out).
  Status Wait(const std::function<void()>& meanwhile,
              std::chrono::seconds patience = std::chrono::seconds(10));
  // Its peak resident memory, once it has ended.
  long peakKib() const { return peakKib_; }

#if !defined(_WIN32)
  // POSIX only: the terminal, signals, jobs.
  void Signal(int signal);  // to the program itself, also as a job
  // Waits until the program stands stopped; false when it does not in time.
  bool WaitForStop(const std::function<void()>& meanwhile);
  // The terminal's program side, kept open so that it outlives the program.
  int terminal() const { return slave_; }
  // Its settings before the program started, read before the fork: after
  // it, the program may already have changed them.
  const termios& modesBefore() const { return modesBefore_; }
#endif

 private:
  long peakKib_ = 0;
#if defined(_WIN32)
  void* process_ = nullptr;  // HANDLEs
  void* input_ = nullptr;
  void* output_ = nullptr;
#else
  pid_t pid_ = -1;
  pid_t program_ = -1;  // pid_ itself, or the job under it
  int input_ = -1;   // the pipe, or the terminal's master side
  int output_ = -1;  // the pipe, or the terminal's master side
  int slave_ = -1;
  termios modesBefore_{};
#endif
};

struct Ended {
  Status status = -1;
  std::string output;  // all it wrote to standard output
  long peakKib = 0;    // its peak resident memory
};

// Runs `argv` without a terminal in `directory`, `input` on its standard input.
Ended RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                 std::string_view input = "");

// Runs code that may end the process (a failure stop) in a child whose
// standard output is collected; it exits with 0 if `body` returns. On POSIX
// the child is a fork; on Windows it is this test program started again for
// the running test alone, which comes to this call afresh (the calls before
// it are passed over there): what `body` does to files, it does to that
// run's own, which this run does not see.
Ended RunInChild(const std::function<void()>& body);

// The variable's value, or empty where it is not set.
std::string Environment(const char* name);

}  // namespace zelq::testing
