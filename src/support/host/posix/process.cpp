#include "support/host/process.hpp"
#include "support/host/host_namespace.hpp"

#include <signal.h>
#include <unistd.h>

#include <utility>

#include "support/host/posix/names.hpp"
#include "support/host/posix/system.hpp"
#include "support/host/terminal.hpp"

namespace ZELQ_HOST_NAMESPACE {
namespace {

// The operating system's break signal: end at once, no message.
void EndOnSignal(int) {
  ReleaseTerminal();
  _exit(255);
}

}  // namespace

void StartProcess() {
  struct sigaction action {};
  action.sa_handler = EndOnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A file size limit or a closed pipe is a failed write, not a sudden death.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

std::filesystem::path RunningProgramFile() { return posix::RunningProgram(); }

std::string ProgramFileName(std::string_view program) { return std::string(program); }

std::string ProgramPath() { return posix::DosProgramPath(); }

void AssumeProgramPath(std::string hostPath) { posix::AssumeProgramPath(std::move(hostPath)); }

void EndProcess(int status, std::string_view message) {
  ReleaseTerminal();
  std::size_t done = 0;
  while (done < message.size()) {
    ssize_t put = write(STDOUT_FILENO, message.data() + done, message.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  _exit(status);
}

}  // namespace ZELQ_HOST_NAMESPACE
