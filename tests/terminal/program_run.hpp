// The built program, run as its users run it: on a pseudo-terminal of 80 by
// 25 whose screen a terminal emulator shows, or without any terminal, with
// pipes for standard input and output.
#pragma once

#include <termios.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/emulator.hpp"
#include "testing/process.hpp"

namespace zelq::testing {

struct TerminalOptions {
  std::filesystem::path directory;  // the program's current directory
  int columns = 80;
  int rows = 25;
  std::vector<std::string> command;  // empty: the program alone
  bool answersCursorQuestion = true;
  std::string typedBeforeAnswer;  // keys that reach the program ahead of the answer
  std::filesystem::path standardOutput;  // empty: the terminal
  bool asJob = false;  // as a shell's job, see Launch
  std::string term = "xterm";  // empty: none
};

class TerminalRun {
 public:
  explicit TerminalRun(const TerminalOptions& options);

  void Type(std::string_view keys) { child_.Write(keys); }
  void Signal(int signal) { child_.Signal(signal); }
  // Waits until the program stands stopped, showing its output meanwhile.
  bool WaitForStop();
  // Shows the program's output until the screen passes the check or a
  // generous time is over; the check's last answer.
  bool WaitFor(const std::function<bool(const Emulator&)>& check);
  bool WaitForCursor(Position cursor);
  Status Finish();

  const Emulator& screen() const { return screen_; }
  // Every byte the program sent to the terminal so far.
  const std::string& sent() const { return sent_; }
  // The terminal's settings as the program found them, and as they are now.
  const termios& modesBefore() const { return child_.modesBefore(); }
  termios Modes() const;
  void SetModes(const termios& modes);
  // Another program's output on the program's terminal, as a shell's.
  void Print(std::string_view bytes);

 private:
  bool Pump(int milliseconds);

  TerminalOptions options_;
  Emulator screen_;
  std::string sent_;
  Child child_;
  bool answered_ = false;
};

bool SameModes(const termios& a, const termios& b);

// Without a controlling terminal: a new session, standard input and output
// are pipes.
class PlainRun {
 public:
  explicit PlainRun(const std::filesystem::path& directory);

  void Feed(std::string_view bytes) { child_.Write(bytes); }
  void CloseInput() { child_.CloseInput(); }
  void Signal(int signal) { child_.Signal(signal); }
  // Waits until the program stands stopped, showing its output meanwhile.
  bool WaitForStop();
  bool WaitForOutput(std::string_view text);
  Status Finish();
  const std::string& output() const { return output_; }

 private:
  Child child_;
  std::string output_;
};

}  // namespace zelq::testing
