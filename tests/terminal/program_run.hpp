// The built program, run as its users run it: on a pseudo-terminal of 80 by
// 25 whose screen a terminal emulator shows, or without any terminal, with
// pipes for standard input and output.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/emulator.hpp"

namespace zelq::testing {

// Exit status, or 128 + the signal that ended the program, or -1 when it did
// not end in time (it is then killed).
using Status = int;

struct TerminalOptions {
  std::filesystem::path directory;  // the program's current directory
  int columns = 80;
  int rows = 25;
  std::vector<std::string> command;  // empty: the program alone
  bool answersCursorQuestion = true;
  std::string typedBeforeAnswer;  // keys that reach the program ahead of the answer
  std::filesystem::path standardOutput;  // empty: the terminal
};

class TerminalRun {
 public:
  explicit TerminalRun(const TerminalOptions& options);
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  void Type(std::string_view keys);
  void Signal(int signal);
  // Shows the program's output until the screen passes the check or a
  // generous time is over; the check's last answer.
  bool WaitFor(const std::function<bool(const Emulator&)>& check);
  bool WaitForCursor(Position cursor);
  Status Finish();

  const Emulator& screen() const { return screen_; }
  // The terminal's settings as the program found them, and as they are now.
  const termios& modesBefore() const { return modesBefore_; }
  termios Modes() const;

 private:
  bool Pump(int milliseconds);

  TerminalOptions options_;
  Emulator screen_;
  int master_ = -1;
  int slave_ = -1;  // kept open, so that the terminal outlives the program
  pid_t pid_ = -1;
  termios modesBefore_{};
  bool answered_ = false;
};

bool SameModes(const termios& a, const termios& b);

// Without a controlling terminal: a new session, standard input and output
// are pipes.
class PlainRun {
 public:
  explicit PlainRun(const std::filesystem::path& directory);
  ~PlainRun();
  PlainRun(const PlainRun&) = delete;
  PlainRun& operator=(const PlainRun&) = delete;

  void Feed(std::string_view bytes);
  void CloseInput();
  void Signal(int signal);
  bool WaitForOutput(std::string_view text);
  Status Finish();
  const std::string& output() const { return output_; }

 private:
  bool Collect(int milliseconds);

  int input_ = -1;
  int outputPipe_ = -1;
  pid_t pid_ = -1;
  std::string output_;
};

}  // namespace zelq::testing
