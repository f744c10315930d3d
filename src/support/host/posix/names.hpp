// DOS names on a POSIX file system: drives, both separators, and matching
// without regard to the case of a-z.
#pragma once

#include <string>
#include <string_view>

namespace zelq::host::posix {

struct HostName {
  std::string path;       // what to hand to the system
  std::string directory;  // the directory that holds it
  std::string entry;      // its last component, as on disk or as composed
  bool found = false;     // an entry of the directory matches the name
};

// 0, or the DOS code why the name designates no file: 3 for a missing drive or
// directory, a name over 255 characters or an empty one.
int ResolveName(std::string_view dosName, HostName& name);

// Keep the remembered directory contents in step with the program's own
// creations and deletions.
void NoteCreated(const HostName& name);
void NoteErased(const HostName& name);

// The running program file in DOS form, or empty.
std::string DosProgramPath();
void AssumeProgramPath(std::string hostPath);

}  // namespace zelq::host::posix
