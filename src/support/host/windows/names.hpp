// DOS names as Windows names: code page 437 bytes to UTF-16, and the full
// `\\?\` form that the Wide calls take for names of any length.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelq::host::windows {

struct WideName {
  std::wstring path;    // `\\?\C:\...` or `\\?\UNC\server\share\...`
  bool device = false;  // a reserved device name: never a file
};

// 0, or 3 when the name designates no file: empty, longer than 255
// characters, or not a name at all (a colon past the drive, a NUL byte).
int ResolveName(std::string_view dosName, WideName& name);

// Where a directory tells letter case apart (a per-directory setting, and
// Unix directories under Wine), names that differ only in case may stand
// side by side, and the system takes one of them. A change cannot tell which
// is meant: 5 where more than one entry matches the name's last component,
// with their full paths in `twins` where given; 0 where one or none does, or
// the directory is missing; the code of a listing that fails otherwise.
int TwinsAt(const WideName& name, std::vector<std::wstring>* twins = nullptr);

// The bytes as UTF-16, through code page 437.
std::wstring WideText(std::string_view bytes);
// Back to code page 437; false when a character has no byte there.
bool CodePageText(std::wstring_view text, std::string& bytes);
// A full Windows path as DOS writes it, without the prefix of long names;
// false when a character has no byte in code page 437.
bool DosPath(std::wstring_view path, std::string& bytes);

}  // namespace zelq::host::windows
