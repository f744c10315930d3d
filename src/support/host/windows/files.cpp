#include "support/host/files.hpp"
#include "support/host/windows/door.hpp"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/host/windows/errors.hpp"
#include "support/host/windows/names.hpp"
#include "support/host/windows/system.hpp"

namespace zelq::host::windows {

using windows::win32;
namespace {

using windows::LastDosCode;
using windows::Transfer;
using windows::WideName;

// What DOS's compatibility mode allowed: others may read, write and delete.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Native(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// The files written since they were opened: a handful at a time.
std::vector<FileHandle>& WrittenFiles() {
  static std::vector<FileHandle> files;
  return files;
}

void NoteWritten(FileHandle handle) {
  auto& files = WrittenFiles();
  if (std::find(files.begin(), files.end(), handle) == files.end()) files.push_back(handle);
}

bool TakeWritten(FileHandle handle) {
  auto& files = WrittenFiles();
  auto found = std::find(files.begin(), files.end(), handle);
  if (found == files.end()) return false;
  files.erase(found);
  return true;
}

// A replacement open for writing: where it stands, and the file whose place
// it takes as it is closed, if that stood.
struct Replacing {
  FileHandle handle;
  std::wstring beside, replaced;
  bool stood;
  bool failed = false;  // a write failed: it does not take the old one's place
};

std::vector<Replacing>& Replacements() {
  static std::vector<Replacing> files;
  return files;
}

// 0 with the entry's Windows attributes, or the code of the failed look-up.
int Look(const WideName& name, DWORD& attributes) {
  attributes = win32.GetFileAttributesW(name.path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ? LastDosCode() : 0;
}

// Wine run as root writes to a read-only file, so the host checks the
// attribute itself before it writes, creates over or erases a file.
int CheckWritable(const WideName& name) {
  DWORD attributes = 0;
  if (int code = Look(name, attributes)) return code;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return 5;
  return 0;
}

// A virus scanner, an indexer or a backup agent opens each new file for a
// moment, and an open or a deletion meanwhile is refused though nothing is
// wrong: as a sharing conflict, or as a denial while a deletion it holds up
// is pending. Such a refusal is tried again, at waits that double from
// 10 ms, for a second in all: more than such a holder takes, little to an
// operator, and a file held for good (an editor, a running node) still
// fails with its code.
constexpr DWORD kPatienceMilliseconds = 1000;

// Whether `error` may be a moment's holder: a denial only where the host
// sees nothing that denies (a directory, the read-only attribute).
bool Momentary(DWORD error, const WideName& name) {
  if (error == ERROR_SHARING_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  DWORD attributes = win32.GetFileAttributesW(name.path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ||
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

// 0 once `attempt` succeeds, or the error of its last refusal.
template <typename Attempt>
DWORD Patiently(const WideName& name, Attempt attempt) {
  DWORD waited = 0;
  for (DWORD wait = 10;; wait *= 2) {
    if (attempt()) return 0;
    const DWORD error = win32.GetLastError();
    if (waited >= kPatienceMilliseconds || !Momentary(error, name)) return error;
    wait = std::min(wait, kPatienceMilliseconds - waited);
    win32.Sleep(wait);
    waited += wait;
  }
}

// `attributes`: those a file made here is born with.
int Open(const WideName& name, DWORD access, DWORD disposition, FileHandle& handle,
         DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  HANDLE file = INVALID_HANDLE_VALUE;
  if (DWORD error = Patiently(name, [&] {
        file = win32.CreateFileW(name.path.c_str(), access, kShareAll, nullptr, disposition,
                                 attributes, nullptr);
        return file != INVALID_HANDLE_VALUE;
      }))
    return windows::DosCode(error);
  // Only disk files are files: the program never reads a device or a pipe.
  const DWORD type = win32.GetFileType(file);
  if (type != FILE_TYPE_DISK) {
    const DWORD error = type == FILE_TYPE_UNKNOWN ? win32.GetLastError() : NO_ERROR;
    win32.CloseHandle(file);
    return error == NO_ERROR ? 5 : windows::DosCode(error);
  }
  handle = reinterpret_cast<FileHandle>(file);
  return 0;
}

int Erase(const WideName& name) {
  DWORD error = Patiently(name, [&] { return win32.DeleteFileW(name.path.c_str()) != FALSE; });
  return error == 0 ? 0 : windows::DosCode(error);
}

int Closed(FileHandle handle, int code) {
  win32.CloseHandle(Native(handle));
  return code;
}

// The path of what stands at `path`, spelt as the file system spells it:
// Windows matches letter case itself, so every spelling of a name reaches
// the one entry, and this tells which. False where nothing stands there.
bool SpeltOnDisk(std::wstring& path) {
  HANDLE entry = win32.CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return false;
  std::wstring spelt(32768, L'\0');
  DWORD length = win32.GetFinalPathNameByHandleW(entry, spelt.data(), static_cast<DWORD>(spelt.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  win32.CloseHandle(entry);
  if (length == 0 || length >= spelt.size()) return false;
  spelt.resize(length);
  path = std::move(spelt);
  return true;
}


}  // namespace

int FileAttributes(std::string_view dosName, std::uint8_t& attributes) {
  WideName name;
  if (int code = windows::ResolveName(dosName, name)) return code;
  if (name.device) return 2;
  DWORD found = 0;
  if (int code = Look(name, found)) return code;
  // DOS's attribute bits are Windows' low ones.
  attributes = static_cast<std::uint8_t>(found & (FILE_ATTRIBUTE_READONLY |
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
      FILE_ATTRIBUTE_ARCHIVE));
  return 0;
}

int FileOpen(std::string_view dosName, Access access, FileHandle& handle) {
  WideName name;
  if (int code = windows::ResolveName(dosName, name)) return code;
  if (name.device) return 5;
  DWORD rights = GENERIC_READ;
  if (access == Access::ReadWrite) {
    if (int code = CheckWritable(name)) return code;
    rights |= GENERIC_WRITE;
  }
  return Open(name, rights, OPEN_EXISTING, handle);
}

namespace {

// What a file made from another takes of it. Not read-only: a temporary
// file made read-only from a read-only list would stop every later run.
constexpr DWORD kModelAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The model's hidden and system attributes, with the archive bit that every
// file written gets. Owner and access list come from the directory, as for
// every file made there: giving a file away takes privileges that an
// operator's console lacks, and the new file stands beside the old one.
DWORD AttributesFrom(FileHandle model) {
  BY_HANDLE_FILE_INFORMATION state{};
  if (model == kNoFile || !win32.GetFileInformationByHandle(Native(model), &state))
    return FILE_ATTRIBUTE_NORMAL;
  return (state.dwFileAttributes & kModelAttributes) | FILE_ATTRIBUTE_ARCHIVE;
}

// A file that was already there takes them before it is cut, so that a cut
// file has them whatever a kill leaves; the handle keeps the writing it was
// opened for.
void TakeAttributes(FileHandle handle, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes;
  win32.SetFileInformationByHandle(Native(handle), FileBasicInfo, &basic, sizeof basic);
}

// Cuts the file just opened to length 0; one with other names is replaced
// instead, so that their data stay as they were, and so is one made from a
// model: its access list is its own, and a handle that another opened on it
// before must not read what is written now. A new file is born with
// `attributes`, under the name as it was spelt.
int Cut(WideName& name, FileHandle& handle, bool fromModel, DWORD attributes, bool stood) {
  BY_HANDLE_FILE_INFORMATION state{};
  if (!win32.GetFileInformationByHandle(Native(handle), &state)) return Closed(handle, LastDosCode());
  if (state.nNumberOfLinks > 1 || (fromModel && stood)) {
    Closed(handle, 0);
    SpeltOnDisk(name.path);
    if (int code = Erase(name)) return code;
    return Open(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, handle, attributes);
  }
  if (fromModel) TakeAttributes(handle, attributes);
  if (!win32.SetEndOfFile(Native(handle))) return Closed(handle, LastDosCode(Transfer::Write));
  return 0;
}

}  // namespace

int FileCreate(std::string_view dosName, FileHandle& handle, FileHandle model) {
  WideName name;
  if (int code = windows::ResolveName(dosName, name)) return code;
  if (name.device) return 5;
  if (int code = windows::TwinsAt(name)) return code;
  const int standing = CheckWritable(name);
  if (standing != 0 && !Absent(standing)) return standing;
  const DWORD attributes = AttributesFrom(model);
  if (int code = Open(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, handle, attributes))
    return code;
  if (int code = Cut(name, handle, model != kNoFile, attributes, standing == 0)) return code;
  NoteWritten(handle);
  return 0;
}

FileHandle StandardInput() {
  return reinterpret_cast<FileHandle>(win32.GetStdHandle(STD_INPUT_HANDLE));
}

// The replacement is made beside the old file with the old one's attributes
// (the model's where none stands); ReplaceFileW gives it the old one's
// security as it takes its place, which MoveFileExW, for a name that stood
// nowhere, needs not.
int FileReplace(std::string_view dosName, std::string_view dosBeside, FileHandle& handle,
                FileHandle model) {
  WideName beside, name;
  if (int code = windows::ResolveName(dosBeside, beside)) return code;
  if (int code = windows::ResolveName(dosName, name)) return code;
  if (name.device || beside.device) return 5;
  if (int code = windows::TwinsAt(name)) return code;
  if (int code = windows::TwinsAt(beside)) return code;
  const auto folder = [](const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); };
  if (folder(name.path) != folder(beside.path)) return 5;
  const int standing = CheckWritable(name);
  if (standing != 0 && !Absent(standing)) return standing;
  // The caller keeps the name beside free.
  if (DWORD there = 0; int code = Look(beside, there)) {
    if (!Absent(code)) return code;
  } else {
    return 5;
  }
  DWORD attributes = AttributesFrom(model);
  if (standing == 0) {
    FileHandle old = kNoFile;
    if (int code = Open(name, GENERIC_READ, OPEN_EXISTING, old)) return code;
    attributes = AttributesFrom(old);
    Closed(old, 0);
  }
  const int code = Open(beside, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, handle, attributes);
  // The directory takes no new entry: the file is written where it stands.
  if (code == 5 && standing == 0) return FileCreate(dosName, handle, kNoFile);
  if (code != 0) return code;
  NoteWritten(handle);
  SpeltOnDisk(name.path);
  Replacements().push_back({handle, beside.path, name.path, standing == 0, false});
  return 0;
}

int FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count) {
  DWORD got = 0;
  count = 0;
  if (!win32.ReadFile(Native(handle), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr))
    // A pipe whose writer has closed it is at its end.
    return win32.GetLastError() == ERROR_BROKEN_PIPE ? 0 : LastDosCode(Transfer::Read);
  count = got;
  return 0;
}

namespace {

int Write(FileHandle handle, std::span<const std::byte> bytes, std::size_t& count) {
  count = 0;
  while (count < bytes.size()) {
    DWORD put = 0;
    if (!win32.WriteFile(Native(handle), bytes.data() + count,
                   static_cast<DWORD>(bytes.size() - count), &put, nullptr))
      return LastDosCode(Transfer::Write);
    if (put == 0) return 101;
    count += put;
  }
  return 0;
}

}  // namespace

int FileWrite(FileHandle handle, std::span<const std::byte> bytes, std::size_t& count) {
  NoteWritten(handle);
  const int code = Write(handle, bytes, count);
  if (code != 0) {
    for (Replacing& file : Replacements()) file.failed |= file.handle == handle;
  }
  return code;
}

int FileSeek(FileHandle handle, std::int64_t offset, SeekFrom from, std::int64_t& position) {
  DWORD method = from == SeekFrom::Start ? FILE_BEGIN
                 : from == SeekFrom::Current ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER moved{};
  if (!win32.SetFilePointerEx(Native(handle), distance, &moved, method)) return LastDosCode();
  position = moved.QuadPart;
  return 0;
}

namespace {

// The flushed replacement takes its name, and the old file goes, in one
// step; a holder of a moment is waited for. One that cannot leaves the old
// file as it stood, and goes.
int PutInPlace(const Replacing& file) {
  if (file.failed) {  // the old file stands as it was
    win32.DeleteFileW(file.beside.c_str());
    return 0;
  }
  WideName replaced{file.replaced};
  const DWORD error = Patiently(replaced, [&] {
    return file.stood ? win32.ReplaceFileW(file.replaced.c_str(), file.beside.c_str(), nullptr,
                                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != FALSE
                      : win32.MoveFileExW(file.beside.c_str(), file.replaced.c_str(),
                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  });
  if (error == 0) return 0;
  win32.DeleteFileW(file.beside.c_str());
  return windows::DosCode(error);
}

}  // namespace

// Windows journals its directories: the file's own flush is all there is.
int FileClose(FileHandle handle) {
  bool written = TakeWritten(handle);
  int code = 0;
  if (written && !win32.FlushFileBuffers(Native(handle))) code = LastDosCode(Transfer::Flush);
  if (!win32.CloseHandle(Native(handle)) && code == 0)
    code = LastDosCode(written ? Transfer::Write : Transfer::Other);
  auto& replacements = Replacements();
  auto replacement = std::find_if(replacements.begin(), replacements.end(),
                                  [handle](const Replacing& r) { return r.handle == handle; });
  if (replacement != replacements.end()) {
    const Replacing file = std::move(*replacement);
    replacements.erase(replacement);
    if (code == 0) {
      code = PutInPlace(file);
    } else {
      win32.DeleteFileW(file.beside.c_str());
    }
  }
  return code;
}

int FileErase(std::string_view dosName) {
  WideName name;
  if (int code = windows::ResolveName(dosName, name)) return code;
  if (name.device) return 5;
  if (int code = windows::TwinsAt(name)) return code;
  if (int code = CheckWritable(name)) return code;
  return Erase(name);
}

// Absent is only what the look-up finds missing. A look-up that fails for any
// other reason is reported: a deletion skipped in silence would leave a 1.0
// file standing beside its converted copy, for a later run to convert again.
int FileEraseIfPresent(std::string_view dosName) {
  WideName name;
  int code = windows::ResolveName(dosName, name);
  if (Absent(code) || (code == 0 && name.device)) return 0;
  if (code != 0) return code;
  DWORD attributes = 0;
  code = Look(name, attributes);
  if (Absent(code)) return 0;
  if (code != 0) return code;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  if (attributes & FILE_ATTRIBUTE_READONLY) return 5;
  if (int twins = windows::TwinsAt(name)) return twins;
  code = Erase(name);
  if (!Absent(code)) return code;
  // Gone meanwhile is absent; a file that still stands was not erased.
  int again = Look(name, attributes);
  return Absent(again) ? 0 : again != 0 ? again : code;
}


// One path for every spelling of a file; a name that stands nowhere yet, its
// directory's path and the name as composed.
int HostPath(std::string_view dosName, std::string& path) {
  WideName name;
  if (int code = windows::ResolveName(dosName, name)) return code;
  std::wstring spelt = name.path;
  if (!SpeltOnDisk(spelt)) {
    const std::size_t last = spelt.find_last_of(L'\\');
    std::wstring directory = spelt.substr(0, last);
    if (SpeltOnDisk(directory)) spelt = directory + spelt.substr(last);
  }
  return windows::DosPath(spelt, path) ? 0 : 3;
}

// Windows itself follows the links and junctions on a name's way, and at its
// end, as for any program: the host refuses none.
int UnfollowedLinkOn(std::string_view, UnfollowedLink&) { return 2; }

}  // namespace zelq::host::windows
