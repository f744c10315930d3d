// DOS names on a POSIX file system: drives, both separators, matching
// without regard to the case of a-z, and the directories they lead through,
// held open with their entries, which every look-up sees as the file system
// holds them now. Z: is the root of the file system; a program inside a
// drive_<letter> directory finds C: and its sibling drives there, learnt once
// from its path.
#pragma once

#include <dirent.h>

#include <string>
#include <string_view>

#include "support/host/host_namespace.hpp"

namespace ZELQ_HOST_NAMESPACE::posix {

struct Directory;

// What a directory knows of one of its entries while the entry stands.
struct Entry {
  int type = DT_UNKNOWN;       // DT_REG or DT_DIR once the listing, a report or a look told
  Directory* child = nullptr;  // where a plain directory leads, once entered
};

struct HostName {
  Directory* directory = nullptr;  // the directory that holds the entry
  int at = -1;                     // its descriptor, for the *at calls
  std::string entry;               // the last component, as on disk or as composed
  bool found = false;              // an entry of the directory matches the name
  Entry* known = nullptr;          // what the directory knows of it, until the next look-up
};

// 0, or the DOS code why the name designates no file: 3 for a missing drive or
// directory, a name over 255 characters or an empty one; the code of the
// failure when a directory on the way could not be read.
int ResolveName(std::string_view dosName, HostName& name);

// A directory stays held while a file that may be written in it is open, so
// that closing the file can flush the directory through the same handle.
void KeepDirectory(Directory& directory);
void ReleaseDirectory(Directory& directory);

// The running program file in DOS form, or empty.
std::string DosProgramPath();
void AssumeProgramPath(std::string hostPath);

}  // namespace ZELQ_HOST_NAMESPACE::posix
