// Trees that belong to other users, as on a host shared by several games,
// and the state of every entry below a directory, its times included, to
// tell that a run left it alone.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace zelq::testing {

// Gives `dir`, everything below it and every link itself to the user and group.
void GiveTree(const std::filesystem::path& dir, uid_t uid, gid_t gid);
// The link itself, not what it leads to.
void GiveLink(const std::filesystem::path& link, uid_t uid, gid_t gid);

// Every entry below `dir`, and `dir` itself as ".", by relative path: its
// kind, mode, owner, group, size, access, change and modification times to
// the nanosecond, and a hash of a file's bytes (short enough to show where
// two states differ) or a link's target. Files are read without touching
// their access times, so that a run's read of one shows.
std::map<std::string, std::string> StateBelow(const std::filesystem::path& dir);

}  // namespace zelq::testing
