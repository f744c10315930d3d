// Who may write what, by owner SID: case twins that a change may not take,
// and whether a file's owner could have written another file itself. No
// directory here is one whose other users' files the host refuses: Windows
// has no sticky directories, and its access lists decide who may put a file
// where; a file of another user's that a list lets stand is the operator's.
#include "support/host/files.hpp"
#include "support/host/windows/door.hpp"

#include <windows.h>

#include <string>
#include <vector>

#include "support/host/windows/errors.hpp"
#include "support/host/windows/names.hpp"
#include "support/host/windows/system.hpp"

namespace zelq::host::windows {

using windows::win32;
namespace {

using windows::WideName;

// The owner's SID of what stands at the path, in `descriptor`'s bytes.
int OwnerOf(const std::wstring& path, std::vector<std::byte>& descriptor, PSID& owner) {
  DWORD needed = 0;
  win32.GetFileSecurityW(path.c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0, &needed);
  if (needed == 0) return windows::LastDosCode();
  descriptor.resize(needed);
  if (!win32.GetFileSecurityW(path.c_str(), OWNER_SECURITY_INFORMATION, descriptor.data(),
                              needed, &needed))
    return windows::LastDosCode();
  BOOL defaulted = FALSE;
  if (!win32.GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted))
    return windows::LastDosCode();
  return owner != nullptr ? 0 : 5;
}

std::string SidText(PSID sid) {
  LPWSTR wide = nullptr;
  if (!win32.ConvertSidToStringSidW(sid, &wide)) return "an unknown owner";
  std::string text;
  if (!windows::CodePageText(wide, text)) text = "an unknown owner";
  win32.LocalFree(wide);
  return text;
}

// The process's own user, and the owners only the system and administrators
// give files: the ones whose rights root's are on POSIX.
int Trusted(PSID owner, bool& trusted) {
  trusted = win32.IsWellKnownSid(owner, WinLocalSystemSid) ||
            win32.IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
  if (trusted) return 0;
  HANDLE token = nullptr;
  if (!win32.OpenProcessToken(win32.GetCurrentProcess(), TOKEN_QUERY, &token))
    return windows::LastDosCode();
  std::vector<std::byte> user(256);
  DWORD needed = 0;
  BOOL got = win32.GetTokenInformation(token, TokenUser, user.data(),
                                       static_cast<DWORD>(user.size()), &needed);
  if (!got && needed > user.size()) {
    user.resize(needed);
    got = win32.GetTokenInformation(token, TokenUser, user.data(), needed, &needed);
  }
  const int code = got ? 0 : windows::LastDosCode();
  win32.CloseHandle(token);
  if (code == 0)
    trusted = win32.EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
  return code;
}

// Whether the entry is missing; 0, or the code of a look-up that failed.
int MissingAt(const WideName& name, bool& missing) {
  missing = false;
  if (win32.GetFileAttributesW(name.path.c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
  const DWORD error = win32.GetLastError();
  missing = windows::Missing(error);
  return missing ? 0 : windows::DosCode(error);
}

}  // namespace

int RefusedEntryAt(std::string_view dosName, RefusedEntry& refused) {
  WideName name;
  if (int code = windows::ResolveName(dosName, name)) return Absent(code) ? 0 : code;
  std::vector<std::wstring> twins;
  const int code = windows::TwinsAt(name, &twins);
  if (code != 5) return code;
  refused = {RefusedEntry::Why::Twins, {}, {}, {}, {}};
  for (const std::wstring& twin : twins) {
    std::string path;
    if (!windows::DosPath(twin, path)) path = "a name without code page 437 text";
    refused.paths.push_back(path);
  }
  return 5;
}

// Access lists are not weighed for another user: where the list is gone,
// its owner may create in the directory that it owns.
int OwnerCouldWrite(std::string_view fromName, std::string_view intoName, Owners& owners) {
  WideName from, into;
  if (int code = windows::ResolveName(fromName, from)) return code;
  if (int code = windows::ResolveName(intoName, into)) return code;
  std::vector<std::byte> fromBytes, intoBytes;
  PSID fromOwner = nullptr, intoOwner = nullptr;
  if (int code = OwnerOf(from.path, fromBytes, fromOwner)) return code;
  bool missing = false;
  if (int code = MissingAt(into, missing)) return code;
  std::wstring owned = into.path;
  if (missing) owned = owned.substr(0, owned.find_last_of(L'\\'));
  if (int code = OwnerOf(owned, intoBytes, intoOwner)) return code;
  owners = {SidText(fromOwner), SidText(intoOwner), missing};
  bool trusted = false;
  if (int code = Trusted(fromOwner, trusted)) return code;
  return trusted || win32.EqualSid(fromOwner, intoOwner) ? 0 : 5;
}

}  // namespace zelq::host::windows
