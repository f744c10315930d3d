// The rehearsal's questions on Windows: what the attributes tell, as the
// host itself checks them before it writes, creates over or erases a file
// (device names, directories, read-only files, links). Access lists are not
// weighed: the file is never opened to ask.
#include "support/host/windows/door.hpp"

#include <windows.h>

#include "support/host/windows/errors.hpp"
#include "support/host/windows/names.hpp"
#include "support/host/windows/system.hpp"

namespace zelq::host::windows {

using windows::win32;
namespace {

using windows::WideName;

// 0 with the attributes, or the code of the look-up (2 where nothing stands).
int Look(std::string_view dosName, WideName& name, DWORD& attributes) {
  if (int code = windows::ResolveName(dosName, name)) return code;
  if (name.device) return 5;
  attributes = win32.GetFileAttributesW(name.path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ? windows::LastDosCode() : 0;
}

int FileThere(std::string_view dosName) {
  WideName name;
  DWORD attributes = 0;
  if (int code = Look(dosName, name, attributes)) return code;
  constexpr DWORD kNoFile =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT;
  return (attributes & kNoFile) != 0 ? 5 : 0;
}

}  // namespace

int OpeningForWriting(std::string_view dosName) { return FileThere(dosName); }

int NewEntry(std::string_view dosName) {
  WideName name;
  return windows::ResolveName(dosName, name);
}

// Case twins at the name: a change that the host refuses.
int Twins(std::string_view dosName) {
  WideName name;
  if (int code = windows::ResolveName(dosName, name)) return code;
  return windows::TwinsAt(name);
}

int Creation(std::string_view dosName) {
  if (int code = Twins(dosName)) return code;
  int code = FileThere(dosName);
  return code == 2 ? NewEntry(dosName) : code;
}

// Access lists unweighed, a directory is taken to take the new entry.
int Replacement(std::string_view dosName, bool& inPlace) {
  inPlace = false;
  return Creation(dosName);
}

int Erasure(std::string_view dosName) {
  if (int code = Twins(dosName)) return code;
  return FileThere(dosName);
}

int MadeEntryErasure(std::string_view dosName) { return NewEntry(dosName); }

bool LinkAt(std::string_view dosName) {
  WideName name;
  DWORD attributes = 0;
  return Look(dosName, name, attributes) == 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A file made from another keeps its security descriptor or inherits its
// directory's, whoever runs: nothing to tell.
bool MadeOwnership(FileHandle, std::string_view, bool, Ownership&, Ownership&) { return false; }

int OutputColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!win32.GetConsoleScreenBufferInfo(win32.GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace zelq::host::windows
