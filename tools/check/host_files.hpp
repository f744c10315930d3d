// The forecast's names as host paths: what an operator backs up before the
// upgrade and removes to go back, the links the upgrade takes for no file,
// and the links on the way that it does not follow.
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "check/forecast.hpp"
#include "support/host/files.hpp"

namespace zelq::check {

struct HostFiles {
  std::set<std::string> touched;  // existing files a run would read, rewrite or delete
  std::set<std::string> created;  // names that stand nowhere yet and a run would create
  std::set<std::string> links;    // symbolic links at its names: no files to it
  std::map<std::string, host::UnfollowedLink> unfollowed;  // by path: names through them lead nowhere
};

// A name that a run makes is listed as the entry it reaches now and as the
// entry that its creation after a deletion would make, spelt as composed.
// What stands at either already, if it is a file, is to be backed up; a
// directory, a link or a device is neither: the run never writes through it.
// A name only tested for is looked at for a link alone.
HostFiles HostFilesOf(const Forecast& forecast);

// One path a line, shown visibly; or, with `nulls`, each path's bytes as
// they are and a NUL after each, for tar and xargs.
void PrintList(const std::set<std::string>& paths, bool nulls, std::FILE* out);

}  // namespace zelq::check
