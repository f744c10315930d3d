// Who may write what, by uid: the entries a change may not take, and whether
// a file's owner could have written another file itself.
#include "support/host/files.hpp"
#include "support/host/posix/door.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "support/host/posix/calls.hpp"
#include "support/host/posix/errors.hpp"
#include "support/host/posix/names.hpp"
#include "support/host/posix/system.hpp"

namespace zelq::host::posix {
namespace {

using posix::DosCode;
using posix::FileState;
using posix::HostName;
using posix::os;

// The number alone, so a uid without an account still has a text.
std::string UserText(uid_t uid) { return "uid " + std::to_string(uid); }

// The user's own groups, as the system gives them at a login.
bool InGroup(uid_t user, gid_t group) {
  const passwd* account = getpwuid(user);
  // A uid without an account counts as in no group, so MayCreateIn judges it by the bits for
  // others.
  if (account == nullptr) return false;
  if (account->pw_gid == group) return true;
  std::vector<gid_t> groups(64);
  for (int count = static_cast<int>(groups.size());;) {
    // `count` goes in as the room and comes back as the number of groups; a negative result means
    // too little room. With 70 groups the first call fails at 64 and the next has room for all.
    if (getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) >= 0) {
      groups.resize(static_cast<std::size_t>(count));
      break;
    }
    groups.resize(static_cast<std::size_t>(count) > groups.size() ? count : groups.size() * 2);
  }
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// By the permission bits of the class the user falls in, as the system
// weighs them for that user; an ACL is not read.
bool MayCreateIn(uid_t user, const FileState& directory) {
  if (user == 0) return true;
  // One class alone decides, and it needs both write and search: in a directory of mode 0757 a
  // group member is refused, though others may create there.
  const mode_t wanted = directory.owner == user             ? S_IWUSR | S_IXUSR
                        : InGroup(user, directory.group) ? S_IWGRP | S_IXGRP
                                                          : S_IWOTH | S_IXOTH;
  return (directory.mode & wanted) == wanted;
}

int OwnerAt(const HostName& name, uid_t& owner) {
  FileState state;
  if (int error = posix::StateAt(name.at, name.entry.c_str(), state)) return DosCode(error);
  owner = state.owner;
  return 0;
}

}  // namespace

int RefusedEntryAt(std::string_view dosName, RefusedEntry& refused) {
  HostName name;
  const int code = posix::ResolveName(dosName, name, posix::Use::Change);
  // Read before any other look-up, which would replace it. The code alone does not suffice: 5 can
  // also come from a directory that could not be read.
  const posix::Conflict& conflict = posix::LastConflict();
  if (conflict.at < 0) return Absent(code) ? 0 : code;
  refused = {conflict.twins ? RefusedEntry::Why::Twins : RefusedEntry::Why::Foreign, {}, {}, {}, {}};
  for (const std::string& entry : conflict.entries) {
    std::string path;
    // The bare entry stands in, so `paths` still has one item per conflicting entry.
    if (posix::EntryPath(conflict.at, entry, path) != 0) path = entry;
    refused.paths.push_back(path);
  }
  if (!conflict.twins) {
    refused.owner = UserText(conflict.owner);
    refused.directoryOwner = UserText(conflict.directoryOwner);
    refused.treeOwner = UserText(conflict.treeOwner);
  }
  return 5;
}

// Gives 0 if the owner of `fromName` could write `intoName`, 5 if not, 2 if `fromName` is missing,
// else the code of the failed step. `owners` is filled for both verdicts.
int OwnerCouldWrite(std::string_view fromName, std::string_view intoName, Owners& owners) {
  HostName from, into;
  if (int code = posix::ResolveName(fromName, from)) return code;
  if (!from.found) return 2;
  uid_t fromOwner = 0, intoOwner = 0;
  if (int code = OwnerAt(from, fromOwner)) return code;
  if (int code = posix::ResolveName(intoName, into)) return code;
  owners = {UserText(fromOwner), {}, !into.found};
  FileState directory;
  if (into.found) {
    if (int code = OwnerAt(into, intoOwner)) return code;
  } else if (int error = posix::StateOf(into.at, directory)) {
    return DosCode(error);
  } else {
    intoOwner = directory.owner;
  }
  owners.into = UserText(intoOwner);
  if (fromOwner == 0 || fromOwner == os.geteuid()) return 0;
  // For a standing file only equal owners pass; its permission bits are not weighed, so even a
  // group-writable file of another user gives 5.
  if (into.found) return fromOwner == intoOwner ? 0 : 5;
  return MayCreateIn(fromOwner, directory) ? 0 : 5;
}

}  // namespace zelq::host::posix
