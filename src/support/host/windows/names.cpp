#include "support/host/windows/names.hpp"
#include "support/host/windows/door.hpp"

#include <windows.h>

#include "support/host/letter_case.hpp"
#include "support/host/windows/errors.hpp"
#include "support/host/windows/system.hpp"

#include <cstdint>
#include <utility>


#include "support/pc/glyphs.hpp"

namespace zelq::host::windows {
namespace {

constexpr std::size_t kLongestName = 255;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A colon belongs only after a drive letter: elsewhere NTFS would take the
// rest of the name for a stream of the file.
bool IsName(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\0') return false;
    if (name[i] == ':' && (i != 1 || !IsLetter(name[0]))) return false;
  }
  return true;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices in every directory,
// with any extension and in any case. Windows knows them itself, but Wine
// shows them as plain files, so the host tells them apart on its own.
bool IsDeviceName(std::string_view name) {
  std::size_t last = name.find_last_of("\\/:");
  if (last != std::string_view::npos) name.remove_prefix(last + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string base;
  for (char c : name) base += UpperLetter(c);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  // 0xFD is the superscript two, which Windows counts as a port's digit.
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         ((base[3] >= '1' && base[3] <= '9') || base[3] == '\xFD');
}

// 0 with the full name, or the code of the failure.
int FullPath(const std::wstring& name, std::wstring& full) {
  full.assign(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = win32.GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()),
                                          full.data(), nullptr);
    if (length == 0) return LastDosCode();
    if (length < full.size()) {
      full.resize(length);
      return 0;
    }
    full.resize(length);
  }
}

}  // namespace

std::wstring WideText(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    // Below 0x80 a byte in a name is ASCII, not the glyph the screen shows.
    text += static_cast<wchar_t>(byte < 0x80 ? char32_t(byte) : GlyphOf(byte));
  }
  return text;
}

bool CodePageText(std::wstring_view text, std::string& bytes) {
  bytes.clear();
  for (wchar_t c : text) {
    int byte = c < 0x80 ? int(c) : CodePageByte(c);
    if (byte < 0) return false;
    if (c >= 0x80 && byte < 0x80) return false;  // a control byte's glyph
    bytes += static_cast<char>(byte);
  }
  return true;
}

bool DosPath(std::wstring_view path, std::string& bytes) {
  if (path.starts_with(LR"(\\?\UNC\)")) {
    std::wstring shared = LR"(\\)" + std::wstring(path.substr(8));
    return CodePageText(shared, bytes);
  }
  if (path.starts_with(LR"(\\?\)")) path.remove_prefix(4);
  return CodePageText(path, bytes);
}

int ResolveName(std::string_view dosName, WideName& name) {
  // Never cut a name short: a longer name designates no file at all.
  if (dosName.empty() || dosName.size() > kLongestName || !IsName(dosName)) return 3;
  if (dosName.size() == 2 && dosName[1] == ':') return 3;
  name.device = IsDeviceName(dosName);
  // Windows itself settles `.`, `..` (at a drive's root it stays there), both
  // separators and the current directory of each drive.
  std::wstring full;
  // Making a name full reads no disk: where the system fails to, it failed to
  // look, and the name is not missing. Taken for missing, it would pass a
  // node over, or leave a file standing that was to be deleted.
  if (int code = FullPath(WideText(dosName), full)) return code == 3 ? 162 : code;
  if (full.starts_with(LR"(\\.\)")) {
    name.device = true;
  } else if (full.starts_with(LR"(\\?\)")) {
  } else if (full.starts_with(LR"(\\)")) {
    full.replace(0, 2, LR"(\\?\UNC\)");
  } else {
    full.insert(0, LR"(\\?\)");
  }
  name.path = std::move(full);
  return 0;
}

// Listed by a pattern that only names alike match: its last character made
// a wildcard, so that the system lists entries (and never takes one by the
// exact spelling alone), and the names compared in full, without case.
int TwinsAt(const WideName& name, std::vector<std::wstring>* twins) {
  const std::size_t last = name.path.find_last_of(L'\\');
  const std::wstring entry = name.path.substr(last + 1);
  if (entry.empty() || name.device) return 0;
  std::wstring pattern = name.path;
  pattern.back() = L'?';
  WIN32_FIND_DATAW found{};
  HANDLE listing = win32.FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                          FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) {
    // A listing may also end before its first entry, which no entry matches:
    // some file systems answer so, and Wine does where the entries it read
    // are gone before it looks at them (a list another run is replacing).
    const DWORD error = win32.GetLastError();
    return Missing(error) || error == ERROR_NO_MORE_FILES ? 0 : DosCode(error);
  }
  std::vector<std::wstring> alike;
  DWORD error = NO_ERROR;
  for (;;) {
    if (win32.CompareStringOrdinal(found.cFileName, -1, entry.c_str(), -1, TRUE) == CSTR_EQUAL)
      alike.push_back(name.path.substr(0, last + 1) + found.cFileName);
    if (!win32.FindNextFileW(listing, &found)) {
      error = win32.GetLastError();
      break;
    }
  }
  win32.FindClose(listing);
  if (error != ERROR_NO_MORE_FILES) return DosCode(error);
  if (alike.size() < 2) return 0;
  if (twins != nullptr) *twins = std::move(alike);
  return 5;
}

}  // namespace zelq::host::windows
