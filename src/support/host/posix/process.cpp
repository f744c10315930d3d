#include "support/host/process.hpp"
#include "support/host/posix/door.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "support/host/posix/calls.hpp"
#include "support/host/posix/errors.hpp"
#include "support/host/posix/names.hpp"
#include "support/host/posix/system.hpp"
#include "support/host/terminal.hpp"

namespace zelq::host::posix {
namespace {

using posix::os;

// The table's entry ends the process as the system's own does.
[[noreturn]] void Exit(int status) {
  os._exit(status);
  __builtin_unreachable();
}

// The operating system's break signal: end at once, no message.
void EndOnSignal(int) {
  ReleaseTerminal();
  Exit(255);
}

// A descriptor 0 to 2 closed at the start would be the next one opened: the
// wake pipe then read as the keyboard, a data file written as the screen.
// Each is opened on the null device first, as SQLite does for its own files:
// a closed input ends as at the end of input. Where the null device cannot
// be had, the program ends at once with its code, having done nothing.
void OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (os.fcntl(fd, F_GETFD, 0) >= 0 || errno != EBADF) continue;
    if (posix::RetryAfterSignal(-1, os.open, "/dev/null", O_RDWR, 0) < 0)
      Exit(posix::DosCode(errno));
  }
}

}  // namespace

void StartProcess() {
  OpenClosedStandardDescriptors();
  struct sigaction action {};
  action.sa_handler = EndOnSignal;
  sigemptyset(&action.sa_mask);
  os.sigaction(SIGTERM, &action, nullptr);
  os.sigaction(SIGHUP, &action, nullptr);
  // A file size limit or a closed pipe is a failed write, not a sudden death.
  os.signal(SIGXFSZ, SIG_IGN);
  os.signal(SIGPIPE, SIG_IGN);
}

std::filesystem::path RunningProgramFile() { return posix::RunningProgram(); }

std::string ProgramFileName(std::string_view program) { return std::string(program); }

// Quoted unless every byte is safe bare; a quote inside as '\''.
ShellCommand CopyCommand(const std::string& from, const std::string& to) {
  auto quoted = [](const std::string& text) {
    constexpr std::string_view kBare =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:@%+=,-";
    if (!text.empty() && text.find_first_not_of(kBare) == std::string::npos) return text;
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  return {"a POSIX shell", "cp " + quoted(from) + " " + quoted(to)};
}

std::string ProgramPath() { return posix::DosProgramPath(); }

void EndProcess(int status, std::string_view message) {
  ForgetListings();
  ReleaseTerminal();
  std::size_t done = 0;
  while (done < message.size()) {
    ssize_t put = os.write(STDOUT_FILENO, message.data() + done, message.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  Exit(status);
}

}  // namespace zelq::host::posix
