// The rehearsal's process: the real program path, and an end that is thrown
// to the tool that runs the rehearsal.
#include "support/host/process.hpp"

#include <utility>

#include "support/host/real.hpp"
#include "support/host/rehearsal/rehearsal.hpp"

namespace zelq::host {

// The tool's own process is started already.
void StartProcess() {}

std::string ProgramPath() { return real::ProgramPath(); }

std::filesystem::path RunningProgramFile() { return real::RunningProgramFile(); }

std::string ProgramFileName(std::string_view program) { return real::ProgramFileName(program); }

ShellCommand CopyCommand(const std::string& from, const std::string& to) {
  return real::CopyCommand(from, to);
}

void AssumeProgramPath(std::string hostPath) { real::AssumeProgramPath(std::move(hostPath)); }

void EndProcess(int status, std::string_view message) {
  throw rehearsal::End{status, std::string(message)};
}

}  // namespace zelq::host
