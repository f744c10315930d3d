#include "terminal/program_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace zelq::testing {
namespace {

using Clock = std::chrono::steady_clock;
// Long enough for a loaded machine; only a failing test waits it out.
constexpr auto kPatience = std::chrono::seconds(10);

std::vector<char*> Arguments(std::vector<std::string>& command) {
  if (command.empty()) command.push_back(ZELQ_UPGRADE_BINARY);
  std::vector<char*> argv;
  for (auto& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// In the child, before exec: no core files in the test's directory.
void PrepareChild(const std::filesystem::path& directory) {
  if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  signal(SIGPIPE, SIG_DFL);
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ADD_FAILURE() << "cannot write to the program: " << std::strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

Status Decode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits for the end of the child; kills it when it does not come in time.
Status Reap(pid_t pid, const std::function<void()>& meanwhile) {
  auto deadline = Clock::now() + kPatience;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end";
      return -1;
    }
    meanwhile();
  }
  return Decode(status);
}

}  // namespace

TerminalRun::TerminalRun(const TerminalOptions& options)
    : options_(options), screen_(options.rows, options.columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return;
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  tcgetattr(slave_, &modesBefore_);
  std::vector<char*> argv = Arguments(options_.command);
  pid_ = fork();
  if (pid_ == 0) {
    PrepareChild(options_.directory);
    if (login_tty(slave_) != 0) _exit(126);
    if (!options_.standardOutput.empty()) {
      int out = open(options_.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
      close(out);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  fcntl(master_, F_SETFL, O_NONBLOCK);
}

TerminalRun::~TerminalRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void TerminalRun::Type(std::string_view keys) { WriteAll(master_, keys); }

void TerminalRun::Signal(int signal) { kill(pid_, signal); }

bool TerminalRun::Pump(int milliseconds) {
  pollfd ready{master_, POLLIN, 0};
  if (poll(&ready, 1, milliseconds) <= 0) return false;
  char bytes[4096];
  ssize_t got = read(master_, bytes, sizeof bytes);
  if (got <= 0) return false;
  screen_.Feed({bytes, static_cast<std::size_t>(got)});
  std::string replies = screen_.TakeReplies();
  if (!replies.empty() && options_.answersCursorQuestion) {
    if (!answered_) Type(options_.typedBeforeAnswer);
    answered_ = true;
    Type(replies);
  }
  return true;
}

bool TerminalRun::WaitFor(const std::function<bool(const Emulator&)>& check) {
  auto deadline = Clock::now() + kPatience;
  while (!check(screen_)) {
    if (Clock::now() > deadline) return false;
    Pump(50);
  }
  return true;
}

bool TerminalRun::WaitForCursor(Position cursor) {
  return WaitFor([&](const Emulator& screen) { return screen.Cursor() == cursor; });
}

Status TerminalRun::Finish() {
  Status status = Reap(pid_, [this] { Pump(20); });
  pid_ = -1;
  while (Pump(100)) {
  }
  return status;
}

termios TerminalRun::Modes() const {
  termios modes{};
  tcgetattr(slave_, &modes);
  return modes;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

PlainRun::PlainRun(const std::filesystem::path& directory) {
  signal(SIGPIPE, SIG_IGN);  // the program may end before it has read all
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  std::vector<std::string> command;
  std::vector<char*> argv = Arguments(command);
  pid_ = fork();
  if (pid_ == 0) {
    PrepareChild(directory);
    if (setsid() < 0 || dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0) {
      _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  outputPipe_ = out[0];
}

PlainRun::~PlainRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  CloseInput();
  if (outputPipe_ >= 0) close(outputPipe_);
}

void PlainRun::Feed(std::string_view bytes) { WriteAll(input_, bytes); }

void PlainRun::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

void PlainRun::Signal(int signal) { kill(pid_, signal); }

bool PlainRun::Collect(int milliseconds) {
  pollfd ready{outputPipe_, POLLIN, 0};
  if (poll(&ready, 1, milliseconds) <= 0) return false;
  char bytes[4096];
  ssize_t got = read(outputPipe_, bytes, sizeof bytes);
  if (got <= 0) return false;
  output_.append(bytes, static_cast<std::size_t>(got));
  return true;
}

bool PlainRun::WaitForOutput(std::string_view text) {
  auto deadline = Clock::now() + kPatience;
  while (output_.find(text) == std::string::npos) {
    if (Clock::now() > deadline) return false;
    Collect(50);
  }
  return true;
}

Status PlainRun::Finish() {
  Status status = Reap(pid_, [this] { Collect(20); });
  pid_ = -1;
  // The pipe holds all the program wrote; its end is the end of the output.
  while (Collect(0)) {
  }
  return status;
}

}  // namespace zelq::testing
