// Who owns a game's files, with which permissions, and whether each file has
// those of the file it was made from: a node's player files those of its
// Players.Qvx, its configuration files those of its Quorvex.Cfg, a command
// list those of the list, NewParty.qvx those of one of the lists; the
// owner's write bit set in every case.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/game_tree.hpp"

namespace zelq::testing {

struct Owner {
  unsigned uid = 0, gid = 0;
  unsigned mode = 0;  // permission bits
  bool operator==(const Owner&) const = default;
};
using Owners = std::map<std::string, Owner>;  // by relative path, as Files

// Every regular file below `tree` except a program named zelq-upgrade.
Owners OwnersBelow(const std::filesystem::path& tree);

// Owners and permissions for the game's files, varied from file to file
// (0640, 0604, 0660, ... of uids 4242 to 4244), a leftover of an earlier
// run those of its origin; owners only where the process may give files away.
Owners VariedOwners(const Files& game, bool giveAway);
// Gives them to the files on disk.
void GiveOwners(const std::filesystem::path& game, const Owners& owners);

// Where a file holds no byte yet, made where the file system makes no
// unnamed files, it may still be the process's (`process`), or its model's
// owner's, with 0600: the next run gives it the rest.
struct Interim {
  bool allowed = false;
  Owner process;
};

// A line for each file of `now` that lacks its origin's owner and mode in
// `before`, the tree as it was before any run.
std::vector<std::string> OwnerProblems(const Owners& now, const Owners& before,
                                       const Files& bytes, const Interim& interim = {});

}  // namespace zelq::testing
