#include "terminal/program_run.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace zelq::testing {
namespace {

using Clock = std::chrono::steady_clock;
// Long enough for Wine to start on a loaded machine; only a failing test
// waits it out.
constexpr auto kPatience = std::chrono::seconds(30);

// The upgrade as operators run it: a copy in the directory it runs in. Two
// runs of one program file from two directories at once would meet at the
// lock on its directory, and one stop with 5.
std::string UpgradeIn(const std::filesystem::path& directory) {
  if (directory.empty()) return ZELQ_UPGRADE_BINARY;
  const std::filesystem::path copy = directory / "zelq-upgrade";
  // copy_file throws if the target exists, so a second run in the same directory uses the copy
  // already there.
  if (!std::filesystem::exists(copy)) std::filesystem::copy_file(ZELQ_UPGRADE_BINARY, copy);
  return copy.string();
}

Launch OnTerminal(const TerminalOptions& options) {
  Launch launch;
  launch.argv = options.command;
  if (launch.argv.empty()) launch.argv.push_back(UpgradeIn(options.directory));
  launch.directory = options.directory;
  launch.onTerminal = true;
  launch.columns = options.columns;
  launch.rows = options.rows;
  launch.standardOutput = options.standardOutput;
  launch.asJob = options.asJob;
  launch.term = options.term;
  return launch;
}

bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& look) {
  auto deadline = Clock::now() + kPatience;
  // The condition is tested before the clock, so what the last look brought in still counts. Each
  // look must return soon, or the deadline goes unnoticed.
  while (!done()) {
    if (Clock::now() > deadline) return false;
    look();
  }
  return true;
}

}  // namespace

TerminalRun::TerminalRun(const TerminalOptions& options)
    : options_(options), screen_(options.rows, options.columns), child_(OnTerminal(options)) {}

bool TerminalRun::Pump(int milliseconds) {
  std::string bytes;
  if (!child_.Read(bytes, milliseconds)) return false;
  sent_ += bytes;
  screen_.Feed(bytes);
  std::string replies = screen_.TakeReplies();
  // Keys typed ahead go in once, before the first reply, so the program meets them in front of the
  // answer it waits for. With answersCursorQuestion off, the replies taken above are dropped.
  if (!replies.empty() && options_.answersCursorQuestion) {
    if (!answered_) Type(options_.typedBeforeAnswer);
    answered_ = true;
    Type(replies);
  }
  return true;
}

bool TerminalRun::WaitFor(const std::function<bool(const Emulator&)>& check) {
  return WaitUntil([&] { return check(screen_); }, [this] { Pump(50); });
}

bool TerminalRun::WaitForCursor(Position cursor) {
  return WaitFor([&](const Emulator& screen) { return screen.Cursor() == cursor; });
}

Status TerminalRun::Finish() {
  // Pumping during the wait keeps the child from blocking on a full terminal or an unanswered
  // question; the loop below then fetches what it wrote last.
  Status status = child_.Wait([this] { Pump(20); });
  while (Pump(100)) {
  }
  return status;
}

bool TerminalRun::WaitForStop() {
  return child_.WaitForStop([this] { Pump(20); });
}

termios TerminalRun::Modes() const {
  termios modes{};
  tcgetattr(child_.terminal(), &modes);
  return modes;
}

void TerminalRun::SetModes(const termios& modes) { tcsetattr(child_.terminal(), TCSANOW, &modes); }

void TerminalRun::Print(std::string_view bytes) {
  if (write(child_.terminal(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ADD_FAILURE() << "cannot write to the terminal";
  }
}

bool SameModes(const termios& a, const termios& b) {
  // Compared field by field, since a memcmp of the whole struct would take in any padding too.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

namespace {

Launch WithoutTerminal(const std::filesystem::path& directory) {
  Launch launch;
  launch.argv = {UpgradeIn(directory)};
  launch.directory = directory;
  return launch;
}

}  // namespace

PlainRun::PlainRun(const std::filesystem::path& directory) : child_(WithoutTerminal(directory)) {}

bool PlainRun::WaitForOutput(std::string_view text) {
  // The search covers all output so far, so a text split over two reads is still found.
  return WaitUntil([&] { return output_.find(text) != std::string::npos; },
                   [this] { child_.Read(output_, 50); });
}

Status PlainRun::Finish() {
  // Reading during the wait keeps a full pipe from blocking the program.
  Status status = child_.Wait([this] { child_.Read(output_, 20); });
  // The pipe holds all the program wrote; its end is the end of the output.
  while (child_.Read(output_, 0)) {
  }
  return status;
}

}  // namespace zelq::testing
