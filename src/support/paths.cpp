#include "support/paths.hpp"

#include "support/fileio.hpp"
#include "support/host/files.hpp"
#include "support/host/process.hpp"

namespace zelq {

std::string NodeText(int n) { return std::to_string(n); }

std::string ProgramDir() {
  std::string path = host::ProgramPath();
  std::size_t last = path.rfind('\\');
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

namespace {

// Absent is only a missing name or directory. A test that cannot look stops:
// a node skipped in silence would stay unconverted behind "All done!".
bool Stands(std::string_view name, std::uint8_t& attributes, const CheckSite& site) {
  int code = host::FileAttributes(name, attributes);
  if (host::Absent(code)) return false;
  LeavePending(code);
  CheckIo(site);
  return true;
}

}  // namespace

bool FileExists(std::string_view name, const CheckSite& site) {
  std::uint8_t attributes = 0;
  return Stands(name, attributes, site) &&
         (attributes & (host::kVolumeLabel | host::kDirectory)) == 0;
}

bool DirectoryExists(std::string_view name, const CheckSite& site) {
  std::uint8_t attributes = 0;
  return Stands(name, attributes, site) && (attributes & host::kDirectory) != 0;
}

// The existence test and the deletion look the name up once: twice would cost
// every directory on its path another validation.
void DeleteIfPresent(std::string_view name, const CheckSite& site) {
  RecordFile erased = MakeRecordFile(std::string(name));
  EraseIfPresent(erased);
  CheckIo(site);
}

std::string HostPathOf(std::string_view name, const CheckSite& site) {
  std::string path;
  int code = host::HostPath(name, path);
  if (code == 3) return {};
  LeavePending(code);
  CheckIo(site);
  return path;
}

void CheckChangeable(std::initializer_list<std::string_view> names) {
  host::RefusedEntry refused;
  for (std::string_view name : names) {
    const int code = host::RefusedEntryAt(name, refused);
    LeavePending(code);
    if (code != 0) break;
  }
}

bool OwnerCouldHaveWritten(std::string_view from, std::string_view into, host::Owners& owners) {
  const int code = host::OwnerCouldWrite(from, into, owners);
  if (code != 5) LeavePending(code);
  return code == 0;
}

}  // namespace zelq
