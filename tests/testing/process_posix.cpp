#include "testing/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace zelq::testing {
namespace {

using Clock = std::chrono::steady_clock;

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    // A program that ends before it reads (killed at its first calls) has
    // taken all it will: its status tells the rest.
    if (put < 0 && errno == EPIPE) return;
    if (put <= 0) {
      ADD_FAILURE() << "cannot write to the program: " << std::strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// For a program that has ended, not one that is stopped. Exit status 3 gives 3, an end by SIGKILL
// 128 + 9 = 137.
Status Decode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Pipe(int ends[2]) {
  // Close-on-exec keeps the pipe's original ends out of the program: holding the write end of its
  // own input, it would never see the end of it. Copies made by dup2 do not inherit the flag.
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

// In the child, before exec: its directory, and no core files in it.
void Prepare(const Launch& launch) {
  // The directory comes first, so a relative path for the output file is taken from there.
  if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) _exit(126);
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  // An ignored signal stays ignored across exec, so the constructor's setting has to be undone for
  // the program.
  signal(SIGPIPE, SIG_DFL);
  if (!launch.standardOutput.empty()) {
    int out = open(launch.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
    close(out);
  }
}

// Made before the fork: the child of a threaded test allocates nothing.
std::vector<char*> Arguments(const Launch& launch) {
  // The pointers lead into launch.argv, which must stay unchanged until the exec.
  std::vector<char*> argv;
  for (const std::string& argument : launch.argv)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// In the session leader: the program goes on in a child, in a process group
// of its own that holds the terminal; the leader tells its pid through
// `report` and ends as it ends.
void RunAsJob(int report) {
  pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    // Both processes set the group, since either may run first: the child needs it before it takes
    // the terminal, the leader before it reports the pid.
    setpgid(0, 0);
    // A process group not in the foreground may take it only so.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    // Only the job returns, to go on to Prepare and Exec; the leader leaves through _exit.
    return;
  }
  setpgid(job, job);
  [[maybe_unused]] ssize_t put = write(report, &job, sizeof job);
  int status = 0;
  // Without WUNTRACED this wait does not return when the job is merely stopped, so the leader
  // stays until the job's real end.
  while (waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) _exit(126);
  }
  // A job ended by SIGINT makes the leader exit with 130, which Decode in the test process then
  // passes on unchanged.
  _exit(Decode(status));
}

// The test's environment with TERM as the terminal's, made before the fork.
struct TerminalEnvironment {
  explicit TerminalEnvironment(const std::string& term) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "TERM=", 5) != 0) entries.emplace_back(*entry);
    }
    if (!term.empty()) entries.push_back("TERM=" + term);
    // Pointers are taken only once `entries` is complete, because a growing vector moves its
    // strings. Copying the struct would leave them pointing into the original.
    for (std::string& entry : entries) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
  }
  std::vector<std::string> entries;
  std::vector<char*> pointers;
};

[[noreturn]] void Exec(std::vector<char*>& argv, char** environment = environ) {
  // execve does not search PATH, so argv[0] must be a path; it returns only on failure.
  execve(argv[0], argv.data(), environment);
  _exit(127);
}

}  // namespace

Child::Child(const Launch& launch) {
  std::vector<char*> argv = Arguments(launch);
  signal(SIGPIPE, SIG_IGN);  // the program may end before it has read all
  if (launch.onTerminal) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(launch.rows);
    size.ws_col = static_cast<unsigned short>(launch.columns);
    int master = -1;
    if (openpty(&master, &slave_, nullptr, nullptr, &size) != 0)
      throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave_, &modesBefore_);
    int report[2] = {-1, -1};
    if (launch.asJob) Pipe(report);
    TerminalEnvironment environment(launch.term);
    pid_ = fork();
    if (pid_ == 0) {
      // Starts a new session with the terminal as its controlling terminal and puts it on standard
      // input, output and error.
      if (login_tty(slave_) != 0) _exit(126);
      if (launch.asJob) RunAsJob(report[1]);
      Prepare(launch);
      Exec(argv, environment.pointers.data());
    }
    program_ = pid_;
    if (launch.asJob) {
      // Closed before the read, so that a leader that dies without reporting ends the read instead
      // of leaving it waiting.
      close(report[1]);
      if (read(report[0], &program_, sizeof program_) != sizeof program_) {
        ADD_FAILURE() << "the job did not start";
      }
      close(report[0]);
    }
    // One descriptor serves both directions; CloseInput and the destructor compare the two members
    // so as not to close it early or twice.
    input_ = output_ = master;
    return;
  }
  int in[2], out[2];
  Pipe(in);
  Pipe(out);
  pid_ = fork();
  if (pid_ == 0) {
    // A new session: no controlling terminal, the program talks through its pipes.
    if (setsid() < 0 || dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0)
      _exit(126);
    Prepare(launch);
    Exec(argv);
  }
  program_ = pid_;
  // The child's ends must be closed here: while this process held out[1], Read would never see the
  // end of the output.
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
}

Child::~Child() {
  // The job is a process of its own that does not die with its leader, so it is killed separately,
  // and first.
  if (pid_ > 0 && program_ != pid_) kill(program_, SIGKILL);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0 && input_ != output_) close(input_);
  if (output_ >= 0) close(output_);
  if (slave_ >= 0) close(slave_);
}

void Child::Write(std::string_view bytes) { WriteAll(input_, bytes); }

void Child::CloseInput() {
  if (input_ >= 0 && input_ != output_) close(input_);
  if (input_ != output_) input_ = -1;
}

// One call takes at most 4096 bytes. False can mean a timeout, the end of the output or an error;
// with -1 the timeout is ruled out, which is what RunProgram's loop relies on.
bool Child::Read(std::string& into, int milliseconds) {
  pollfd ready{output_, POLLIN, 0};
  int count;
  do {  // a signal to the test process is no end of the output
    count = poll(&ready, 1, milliseconds);
  } while (count < 0 && errno == EINTR);
  if (count <= 0) return false;
  char bytes[4096];
  ssize_t got = read(output_, bytes, sizeof bytes);
  if (got <= 0) return false;
  into.append(bytes, static_cast<std::size_t>(got));
  return true;
}

void Child::Signal(int signal) { kill(program_, signal); }

bool Child::WaitForStop(const std::function<void()>& meanwhile) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The line reads like "42 (name) T ...". The name may itself hold a parenthesis, so the last one
  // is sought and the state stands two characters behind it.
  const std::string stat = "/proc/" + std::to_string(program_) + "/stat";
  for (;;) {
    std::ifstream in(stat);
    std::string line;
    std::getline(in, line);
    // The state follows the command's name in parentheses.
    std::size_t name = line.rfind(')');
    if (name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'T') return true;
    if (Clock::now() > deadline) return false;
    meanwhile();
  }
}

Status Child::Wait(const std::function<void()>& meanwhile, std::chrono::seconds patience) {
  const auto deadline = Clock::now() + patience;
  int status = 0;
  rusage usage{};
  // WNOHANG returns 0 while the program runs. The loop itself does not sleep, so `meanwhile`
  // should pause or drain the output.
  while (wait4(pid_, &status, WNOHANG, &usage) != pid_) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      ADD_FAILURE() << "the program did not end";
      return -1;
    }
    meanwhile();
  }
  pid_ = -1;
  // In KiB on Linux; after a timeout it stays 0.
  peakKib_ = usage.ru_maxrss;
  return Decode(status);
}

Ended RunInChild(const std::function<void()>& body) {
  int output[2];
  Pipe(output);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    body();
    // _exit skips the flushing of stdio, so text the test process had buffered before the fork is
    // not printed again; `body` must flush its own.
    _exit(0);
  }
  close(output[1]);
  Ended ended;
  char bytes[4096];
  // The output is read to its end before the wait, since a child that filled the pipe would
  // otherwise block and never exit.
  for (ssize_t got; (got = read(output[0], bytes, sizeof bytes)) > 0;)
    ended.output.append(bytes, static_cast<std::size_t>(got));
  close(output[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  ended.status = Decode(status);
  return ended;
}

}  // namespace zelq::testing
