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
#include <vector>

namespace zelq::host::posix {

struct Directory;

// What a directory knows of one of its entries while the entry stands.
struct Entry {
  int type = DT_UNKNOWN;       // DT_REG or DT_DIR once the listing, a report or a look told
  Directory* child = nullptr;  // where a plain directory leads, once entered
  bool ownerKnown = false;     // `owner` told by a look: only root gives a file away
  uid_t owner = 0;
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

// What the look-up is for. Where the caller would create, cut or erase the
// file, an entry the name may not change (case twins; another user's entry
// in a directory others may write, for a process with more rights than the
// tree's owner) makes the look-up fail with 5; a read takes the first twin in
// byte order that is not such an entry, and sees none where all are.
enum class Use : unsigned char { Read, Change };

// An entry at the last step that the last look-up would not change, if one
// was, until the next.
struct Conflict {
  int at = -1;  // the directory that holds the entries; -1: none
  bool twins = false;
  std::vector<std::string> entries;  // as spelt there
  uid_t owner = 0, directoryOwner = 0, treeOwner = 0;  // of an entry of another user's
};
const Conflict& LastConflict();

// 0, or the DOS code why the name designates no file: 3 for a missing drive or
// directory, a name over 255 characters or an empty one, a link on the way
// that is not followed; 5 for a change that Use refuses; the code of the
// failure when a directory on the way could not be read.
int ResolveName(std::string_view dosName, HostName& name, Use use = Use::Read);

// A directory stays held while a file that may be written in it is open, so
// that closing the file can flush the directory through the same handle.
// The link at which the last look-up ended, if one did, until the next.
const Refusal& LastRefusal();

// The host path of `entry` in the directory `at` that a look-up reached.
int EntryPath(int at, const std::string& entry, std::string& path);

void KeepDirectory(Directory& directory);
void ReleaseDirectory(Directory& directory);

// Every listing and watch goes; look-ups from then on read afresh. Done
// before the process ends, so that its exit need not wait for the kernel
// to let the watches go.
void ForgetListings();

// The running program file in DOS form, or empty.
std::string DosProgramPath();
void AssumeProgramPath(std::string hostPath);

}  // namespace zelq::host::posix
