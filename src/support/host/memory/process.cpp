#include "support/host/process.hpp"

#include "support/host/memory/tree.hpp"

namespace zelq::host {

void StartProcess() {}

std::string ProgramPath() {
  if (memory::Enter(memory::Call::ProgramPath) != 0) return {};
  return memory::DosProgramPath();
}

// The program in memory is no file of the host's.
std::filesystem::path RunningProgramFile() { return {}; }

std::string ProgramFileName(std::string_view program) { return std::string(program); }

void AssumeProgramPath(std::string hostPath) { memory::SetProgram(hostPath); }

// The test that runs the program catches its end.
void EndProcess(int status, std::string_view message) {
  throw memory::ProgramEnd{status, std::string(message)};
}

}  // namespace zelq::host
