// Process services of the host: start-up, the program's own path, the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zelq::host {

// Takes over the break signal (it ends the process with 255, no message) and
// turns device errors into plain failure codes.
void StartProcess();

// Called first in main: where the program was started, for a host that can
// tell its program file by nothing but its first argument (`argv[0]`).
void NoteInvocation(const char* argument);

// The running program file in DOS form (`Z:\srv\bbs\game\zelq-upgrade`), or
// empty when it cannot be had.
std::string ProgramPath();

// The running program file as the host names it, for a tool that looks for
// the programs installed beside it; AssumeProgramPath leaves it as it is.
// Empty when it cannot be had.
std::filesystem::path RunningProgramFile();

// The file name of the program called `program` on this host: the same on
// POSIX, with `.exe` on Windows.
std::string ProgramFileName(std::string_view program);

// A command that copies the file `from` to `to` (host paths), for a tool to
// show the operator, and the shell it is written for, as the host's own
// shell reads it: a POSIX shell's cp, PowerShell's Copy-Item.
struct ShellCommand {
  std::string shell;
  std::string text;
};
ShellCommand CopyCommand(const std::string& from, const std::string& to);
// From now on names and the program path are taken as if the running program
// file were `hostPath` (absolute, links resolved), so that a tool can foresee
// another program's run from where that program will lie. Call it before any
// name is used: the drives are learnt once.
void AssumeProgramPath(std::string hostPath);

// Gives the terminal back, writes `message` to standard output when it is not
// empty, and ends the process with `status`.
[[noreturn]] void EndProcess(int status, std::string_view message);

}  // namespace zelq::host
