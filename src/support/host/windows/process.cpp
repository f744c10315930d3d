#include "support/host/process.hpp"
#include "support/host/windows/door.hpp"

#include <windows.h>

#include <utility>

#include "support/host/terminal.hpp"
#include "support/host/windows/names.hpp"
#include "support/host/windows/system.hpp"
#include "support/host/windows/output.hpp"

namespace zelq::host::windows {

using windows::win32;
namespace {

// The table's entry ends the process as the system's own does.
[[noreturn]] void Exit(UINT status) {
  win32.ExitProcess(status);
  __builtin_unreachable();
}

// Closing the console window, logging off and shutting down: end at once,
// no message.
BOOL WINAPI EndOnClose(DWORD event) {
  if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
    return FALSE;
  ReleaseTerminal();
  Exit(255);
}

std::wstring& AssumedProgramPath() {
  static std::wstring path;
  return path;
}

std::wstring ModuleFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = win32.GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Empty when the path cannot be had in code page 437.
std::string DosForm(std::wstring_view path) {
  std::string bytes;
  return windows::DosPath(path, bytes) ? bytes : std::string();
}

}  // namespace

void StartProcess() {
  win32.SetConsoleCtrlHandler(EndOnClose, TRUE);
  // A drive that is not ready answers with its error, not with a dialog box.
  win32.SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::filesystem::path RunningProgramFile() { return ModuleFileName(); }

std::string ProgramFileName(std::string_view program) { return std::string(program) + ".exe"; }

// In single quotes, where PowerShell reads every character as it is but the
// quote, which is doubled; -LiteralPath, so that [ and ] are no wildcards.
ShellCommand CopyCommand(const std::string& from, const std::string& to) {
  auto quoted = [](const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  };
  return {"PowerShell", "Copy-Item -LiteralPath " + quoted(from) + " -Destination " + quoted(to)};
}

// Read once, as DOS learns it once at the start.
std::string ProgramPath() {
  if (!AssumedProgramPath().empty()) return DosForm(AssumedProgramPath());
  static const std::string path = DosForm(ModuleFileName());
  return path;
}

// The tools give the path as the standard library spells it here, in UTF-8.
void AssumeProgramPath(std::string hostPath) {
  int length = win32.MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, hostPath.data(),
                                   static_cast<int>(hostPath.size()), nullptr, 0);
  std::wstring path(static_cast<std::size_t>(length), L'\0');
  win32.MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, hostPath.data(),
                      static_cast<int>(hostPath.size()), path.data(), length);
  AssumedProgramPath() = std::move(path);
}

void EndProcess(int status, std::string_view message) {
  ReleaseTerminal();
  windows::WriteAll(win32.GetStdHandle(STD_OUTPUT_HANDLE), message);
  Exit(static_cast<UINT>(status));
}

}  // namespace zelq::host::windows
