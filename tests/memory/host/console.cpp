// The memory host's process and a headless console: no terminal, so the
// console takes it for a plain stream; keys come from the process's keys,
// what it shows is kept for the test.
#include "memory/host/machine.hpp"
#include "support/pc/stream_bytes.hpp"
#include "testing/program_end.hpp"

namespace zelq::testing {

void MemoryHost::StartProcess() {}

std::string MemoryHost::ProgramPath() { return memory::DosProgramPath(*machine_); }

// The program in memory is no file of the host's, and has no shell beside it.
std::filesystem::path MemoryHost::RunningProgramFile() { return {}; }

std::string MemoryHost::ProgramFileName(std::string_view program) { return std::string(program); }

host::ShellCommand MemoryHost::CopyCommand(const std::string&, const std::string&) { return {}; }

void MemoryHost::AssumeProgramPath(std::string hostPath) { SetProgram(hostPath); }

// The test that runs the program catches its end.
void MemoryHost::EndProcess(int status, std::string_view message) {
  throw ProgramEnd{status, std::string(message)};
}

// Nothing to read from: the program in memory reads no file from standard input.
host::FileHandle MemoryHost::StandardInput() { return host::kNoFile; }

bool MemoryHost::TakeTerminal() { return false; }

host::ScreenSize MemoryHost::TerminalSize() { return {}; }

std::optional<ScreenPoint> MemoryHost::TerminalCursor() { return std::nullopt; }

void MemoryHost::DrawScreen(const ScreenUpdate& update) {
  for (const ScreenStep& step : update.steps)
    AppendStreamBytes(update, step, machine_->screen);
}

host::KeyWait MemoryHost::ReadKey(host::Key& key) {
  std::string& keys = machine_->keys;
  if (keys.empty()) return host::KeyWait::Ended;
  key = {static_cast<std::uint8_t>(keys.front()), false};
  keys.erase(0, 1);
  return host::KeyWait::Key;
}

bool MemoryHost::TakeBreakRequest() { return false; }

void MemoryHost::DropTypedAhead() { machine_->keys.clear(); }

void MemoryHost::ReleaseTerminal() {}

}  // namespace zelq::testing
