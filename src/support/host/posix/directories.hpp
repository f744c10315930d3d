// The directories that names lead through, held open by their identity with
// their entries, which every look-up sees as the file system holds them now.
// The calls answer 0 or the errno of the failure.
#pragma once

#include <string>
#include <string_view>

namespace zelq::host::posix {

struct Directory;
struct Entry;

// Every look-up begins here, with the changes made since the one before.
void CatchUp();

// A directory learnt at the start, held from then on.
int Anchor(const char* path, Directory*& anchor);
// The parent, as the file system has it.
int Parent(Directory& directory, Directory*& parent);
// The entry that `component` reaches without regard to the case of a-z, the
// first in byte order among case twins, empty when none does; and what the
// directory knows of it (none: nullptr), valid until the next look-up.
int Find(Directory& directory, std::string_view component, std::string& entry, Entry*& known);
// Whether the entry is known for a regular file; seen to be one, it stays so
// until it changes.
bool IsRegular(const Entry* entry);
void NoteRegular(Entry* entry);
// The directory that `component` leads to: ENOENT when no entry matches.
int Enter(Directory& directory, std::string_view component, Directory*& child);

int DescriptorOf(const Directory& directory);
// A directory stays held while a file that may be written in it is open, so
// that closing the file can flush the directory through the same handle.
void KeepDirectory(Directory& directory);
void ReleaseDirectory(Directory& directory);

}  // namespace zelq::host::posix
