// The one way the tests start a program: on a pseudo-terminal or without any
// terminal (a new session, pipes for standard input and output), in a
// directory of its choice; and the programs' output and status collected.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelq::testing {

// Exit status, or 128 + the signal that ended the program, or -1 when it did
// not end in time (it is then killed).
using Status = int;

struct Launch {
  std::vector<std::string> argv;     // argv[0] is the program's path
  std::filesystem::path directory;   // empty: the test's own
  bool onTerminal = false;           // a pseudo-terminal of `columns` by `rows`
  int columns = 80;
  int rows = 25;
  std::filesystem::path standardOutput;  // empty: the terminal or the pipe
  // On the terminal, in a process group of its own in the foreground, under
  // a session leader that waits for it, as a shell runs a job: only then does
  // the system stop it on SIGTSTP.
  bool asJob = false;
  // On the terminal, the TERM the program finds; empty: none.
  std::string term = "xterm";
};

// A started program; killed when it has not been waited for.
class Child {
 public:
  explicit Child(const Launch& launch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // To its standard input, or typed at its terminal.
  void Write(std::string_view bytes);
  void CloseInput();  // without a terminal only: the end of its input
  // Appends what came within `milliseconds`; false when nothing came.
  bool Read(std::string& into, int milliseconds);
  void Signal(int signal);  // to the program itself, also as a job
  // Waits until the program stands stopped; false when it does not in time.
  bool WaitForStop(const std::function<void()>& meanwhile);
  // Waits for the end, with `meanwhile` called between looks, and kills the
  // program when it does not come within `patience` (long enough for a
  // loaded machine; only a failing test waits it out).
  Status Wait(const std::function<void()>& meanwhile,
              std::chrono::seconds patience = std::chrono::seconds(10));
  // The terminal's program side, kept open so that it outlives the program.
  int terminal() const { return slave_; }
  // Its peak resident memory, once it has ended (wait4's rusage).
  long peakKib() const { return peakKib_; }
  // Its settings before the program started, read before the fork: after
  // it, the program may already have changed them.
  const termios& modesBefore() const { return modesBefore_; }

 private:
  pid_t pid_ = -1;
  pid_t program_ = -1;  // pid_ itself, or the job under it
  long peakKib_ = 0;
  int input_ = -1;   // the pipe, or the terminal's master side
  int output_ = -1;  // the pipe, or the terminal's master side
  int slave_ = -1;
  termios modesBefore_{};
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
// standard output is collected; it exits with 0 if `body` returns.
Ended RunInChild(const std::function<void()>& body);

// The variable's value, or empty where it is not set.
std::string Environment(const char* name);

}  // namespace zelq::testing
