// DOS names on a POSIX file system: drives, both separators, matching
// without regard to the case of a-z, and the directories they lead through,
// held open with their entries, which every look-up sees as the file system
// holds them now. Z: is the root of the file system; a program inside a
// drive_<letter> directory finds C: and its sibling drives there, learnt once
// from its path. A process with more rights than a link's owner is led by the
// link only where root owns it or its owner owns what it leads to.
#pragma once

#include <dirent.h>
#include <sys/types.h>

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

// A link on the way that this process does not follow.
struct Refusal {
  int at = -1;          // the directory that holds it; -1: none
  std::string link;     // its entry there
  std::string target;   // what it reads
  uid_t linkOwner = 0;  // and the owner of the directory it leads to
  uid_t targetOwner = 0;
};

struct HostName {
  Directory* directory = nullptr;  // the directory that holds the entry
  int at = -1;                     // its descriptor, for the *at calls
  std::string entry;               // the last component, as on disk or as composed
  bool found = false;              // an entry of the directory matches the name
  Entry* known = nullptr;          // what the directory knows of it, until the next look-up
};

// 0, or the DOS code why the name designates no file: 3 for a missing drive or
// directory, a name over 255 characters or an empty one, a link on the way
// that is not followed; the code of the failure when a directory on the way
// could not be read.
int ResolveName(std::string_view dosName, HostName& name);

// A directory stays held while a file that may be written in it is open, so
// that closing the file can flush the directory through the same handle.
// The link at which the last look-up ended, if one did, until the next.
const Refusal& LastRefusal();

// The host path of `entry` in the directory `at` that a look-up reached.
int EntryPath(int at, const std::string& entry, std::string& path);

void KeepDirectory(Directory& directory);
void ReleaseDirectory(Directory& directory);

// The running program file in DOS form, or empty.
std::string DosProgramPath();
void AssumeProgramPath(std::string hostPath);

}  // namespace ZELQ_HOST_NAMESPACE::posix
