// The rehearsal host, for zelq-check: the door of a run that changes
// nothing. Reads go to the real tree through the real host; every change the
// run makes (a file created, written, cut or erased) is kept here instead,
// so that its later steps see the earlier ones. Each change is first asked of
// the real system for the user who runs the process; one that it would
// refuse is reported with the code the run would get, then granted, so that
// the run goes on to show what it meets next. The run's end is thrown as End.
//
// Memory stays flat: a file the run made from a text file keeps its bytes
// (a command list and its temporary file are read again); one made from a
// record file keeps its size alone, and reads of it give zeros, which the run
// only copies to another such file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/host/files.hpp"

namespace zelq::host::rehearsal {

// The end of the process: the run's own (status, and the failure message).
struct End {
  int status = 0;
  std::string message;
};

struct Event {
  enum class Kind : std::uint8_t {
    Opened,   // an existing file of `size`: `onDisk` one of the tree's, or one the run made
    Created,  // `onDisk`: the tree's file at the name cut; otherwise a new entry
    Closed,   // a file the run made, at `path`: `size`, and `bytes` where they are kept
    Erased,   // `onDisk`: the tree's file; otherwise one the run made
    Refused,  // `change` at the name, which the system refuses with `code`
    LinkMet,  // a symbolic link at a name the run uses: no file to it
    LinkRefused,  // `link`, on the way of a name the run uses, which it does not follow
    Regiven,  // the file created at the name from the tree's file `model` would get
              // the owner and group `gets`, not the model's `was`
    EntryRefused,  // `refused`, at a name the run would change, or reads and finds none at
  };
  Kind kind;
  std::string name;  // as the run composed it
  std::string path;  // the host's path of the entry, spelt as the run leaves it
  bool onDisk = false;
  bool forWriting = false;  // Opened
  bool granted = false;     // Created: only as the rehearsal grants what was refused
  bool inPlace = false;     // Created: a replacement that its directory makes a cut in place
  const char* change = "";  // Refused: "open for writing", "create", "replace" or "erase"
  int code = 0;
  std::uint64_t size = 0;
  const std::string* bytes = nullptr;
  const UnfollowedLink* link = nullptr;
  const std::string* model = nullptr;  // Regiven: the model's host path
  Ownership was = {}, gets = {};
  const RefusedEntry* refused = nullptr;
};
using Observer = std::function<void(const Event&)>;

// A fresh rehearsal: the tree as it stands, every event told to `observer`.
void Start(Observer observer);
// Whether the run used data that it read back from a file it made and whose
// bytes were not kept, otherwise than to copy them: then its later answers
// may differ from the upgrade's.
bool Inexact();
// The bytes that stand on disk at the name, whatever the run did there;
// false where they cannot be read.
bool DiskBytes(std::string_view name, std::string& bytes);
// The columns of standard output where it is a terminal, otherwise 0.
int OutputColumns();

}  // namespace zelq::host::rehearsal
