// Names built from node numbers and the program's location, and the existence
// test and deletion that work on them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "support/host/files.hpp"
#include "support/host/letter_case.hpp"
#include "support/sites.hpp"

namespace zelq {

// Decimal digits, no leading zero, space or sign.
std::string NodeText(int n);
// Letters a to z only; every other byte, 0x80 and above too, stays.
using host::UpperCased;
// The program file's path up to and including its last backslash, or empty.
std::string ProgramDir();
// True for a file of any attributes; false for a directory, a missing name or
// directory, or no file (a FIFO, a device). A look-up that fails otherwise
// stops the program with its code, at the caller's site: each test has its
// own (FileExists<kLooksForTheList>(name)).
bool FileExists(std::string_view name, const CheckSite& site);
template <Here here>
bool FileExists(std::string_view name) {
  return FileExists(name, kCheckSite<here>);
}
// The same for a directory.
bool DirectoryExists(std::string_view name, const CheckSite& site);
template <Here here>
bool DirectoryExists(std::string_view name) {
  return DirectoryExists(name, kCheckSite<here>);
}
// Deletes the file when it is there; a failed deletion stops the program, and
// so does a look-up that fails for another reason than a missing name.
void DeleteIfPresent(std::string_view name, const CheckSite& site);
template <Here here>
void DeleteIfPresent(std::string_view name) {
  DeleteIfPresent(name, kCheckSite<here>);
}
// The host's own path of the entry that the name reaches, or that its
// creation would make: one for every spelling of a file. Empty where a
// directory on its way is missing; a look-up that fails otherwise stops.
std::string HostPathOf(std::string_view name, const CheckSite& site);
template <Here here>
std::string HostPathOf(std::string_view name) {
  return HostPathOf(name, kCheckSite<here>);
}

// Leaves 5 pending where a file may not be created, cut or erased at one of
// the names as its entries stand (case twins; another user's entry in a
// directory that others may write), or the code of a look-up that fails: for
// a converter to learn before its first change, so that a stop leaves every
// file as it stood.
void CheckChangeable(std::initializer_list<std::string_view> names);
// Whether the owner of the file `from` could itself have written the file
// `into` (host::OwnerCouldWrite); a look-up that fails leaves its code pending.
bool OwnerCouldHaveWritten(std::string_view from, std::string_view into, host::Owners& owners);

}  // namespace zelq
