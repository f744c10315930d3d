/*
 * Gives a game's files owners and modes that differ from file to file, and later finds the files
 * that do not have those of their origin. VariedOwners works them out, GiveOwners sets them on
 * disk, OwnersBelow reads them back after a run, and OwnerProblems compares the two states.
 * OriginsOf serves both the making and the check, so that they agree on where a leftover came
 * from. Origins are looked up by upper-cased paths, so the case of a name on disk does not matter.
 */
#include "testing/owners.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace zelq::testing {

namespace fs = std::filesystem;

namespace {

// Folds the ASCII letters alone, whatever the locale; other bytes stay as they are.
std::string Folded(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

std::string Shown(const Owner& owner) {
  // Room for two ids of ten digits, the colon, the space, eleven octal digits and the end mark, 34
  // characters at most.
  char text[48];
  std::snprintf(text, sizeof text, "%u:%u %04o", owner.uid, owner.gid, owner.mode);
  return text;
}

// The origins a file's owner may come from, as folded paths of `before`.
std::vector<std::string> OriginsOf(const std::string& path, const Owners& before) {
  // The directory part keeps its slash and is empty for a file at the top, so an origin is simply
  // directory and name: Quor1/NewCfg.qvx gives QUOR1/QUORVEX.CFG.
  const std::string folded = Folded(path);
  const std::size_t slash = folded.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : folded.substr(0, slash + 1);
  const std::string name = folded.substr(dir.size());
  // The name does not tell which list the file was made from, so every list in the tree is a
  // candidate; without a list the result is empty.
  if (name == "NEWPARTY.QVX") {
    std::vector<std::string> lists;
    for (const auto& [file, owner] : before) {
      if (Folded(file).ends_with("3RDPARTY.DAT")) lists.push_back(Folded(file));
    }
    return lists;
  }
  if (name == "NEWLIST.QVX") return {dir + "3RDPARTY.DAT"};
  if (dir.starts_with("QUOR")) {
    if (name == "PLAYERS.QVX" || name == "NEWPLAY.QVX" || name == "PLAYER.QVX")
      return {dir + "PLAYERS.QVX"};
    if (name == "QUORVEX.CFG" || name == "NEWCFG.QVX") return {dir + "QUORVEX.CFG"};
  }
  // Any other file is its own origin and must keep the owner it had.
  return {folded};
}

}  // namespace

Owners OwnersBelow(const fs::path& tree) {
  Owners owners;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    struct stat state {};
    if (!entry.is_regular_file() || entry.path().filename() == "zelq-upgrade" ||
        lstat(entry.path().c_str(), &state) != 0)
      continue;
    // The mask drops the file type from st_mode, so that modes compare equal to plain ones such as
    // 0640.
    owners[fs::relative(entry.path(), tree).string()] = {state.st_uid, state.st_gid,
                                                         state.st_mode & 07777u};
  }
  return owners;
}

Owners VariedOwners(const Files& game, bool giveAway) {
  // Each with the owner's write bit: a file without it is read-only, and the
  // upgrade stops at it.
  static const unsigned kModes[] = {0640, 0604, 0660, 0600, 0620, 0644};
  Owners owners;
  unsigned k = 0;
  for (const auto& [path, bytes] : game) {
    // Uids repeat after three files, gids after two and modes after six: file 0 gets 4242:4300
    // 0640, file 4 gets 4243:4300 0620.
    const unsigned uid = giveAway ? 4242 + k % 3 : geteuid();
    const unsigned gid = giveAway ? 4300 + k % 2 : getegid();
    owners[path] = {uid, gid, kModes[k % std::size(kModes)]};
    ++k;
  }
  // A leftover of an earlier run has what it was made from.
  Owners byFolded;
  // A copy from before the loop below, so that an origin is found by its folded path and its owner
  // read as first dealt out.
  for (const auto& [path, owner] : owners) byFolded[Folded(path)] = owner;
  Files bytesByFolded;
  for (const auto& [path, bytes] : game) bytesByFolded[Folded(path)] = bytes;
  for (auto& [path, owner] : owners) {
    std::vector<std::string> origins = OriginsOf(path, owners);
    // A NewParty.qvx that a list was cut on its way back from came from that list.
    const std::string& bytes = game.at(path);
    // Looks for a list that is shorter than the file and equal to its beginning: for a file ABCD,
    // the list AB fits and XY does not. It is moved to the front, as only the first origin is used
    // below; where none fits, the first list in path order serves.
    auto cut = std::find_if(origins.begin(), origins.end(), [&](const std::string& origin) {
      const auto list = bytesByFolded.find(origin);
      return list != bytesByFolded.end() && list->second.size() < bytes.size() &&
             bytes.starts_with(list->second);
    });
    if (cut != origins.end()) std::rotate(origins.begin(), cut, cut + 1);
    // A file that is its own origin, or whose origin is not in the game, keeps the owner dealt to
    // it above.
    if (!origins.empty() && origins.front() != Folded(path) && byFolded.count(origins.front()))
      owner = byFolded.at(origins.front());
  }
  return owners;
}

void GiveOwners(const fs::path& game, const Owners& owners) {
  for (const auto& [path, owner] : owners) {
    const fs::path file = game / path;
    // The files are taken to be the process's own beforehand, so its own ids need no chown. The
    // mode comes after the owner, because chown may clear mode bits.
    if ((owner.uid != geteuid() || owner.gid != getegid()) &&
        chown(file.c_str(), owner.uid, owner.gid) != 0)
      std::perror(file.c_str());
    if (chmod(file.c_str(), owner.mode) != 0) std::perror(file.c_str());
  }
}

std::vector<std::string> OwnerProblems(const Owners& now, const Owners& before, const Files& bytes,
                                       const Interim& interim) {
  Owners byFolded;
  for (const auto& [path, owner] : before) byFolded[Folded(path)] = owner;
  std::vector<std::string> problems;
  for (const auto& [path, owner] : now) {
    std::string wanted;
    bool fits = false;
    for (const std::string& origin : OriginsOf(path, before)) {
      auto found = byFolded.find(origin);
      if (found == byFolded.end()) continue;
      Owner expected = found->second;
      // The owner's write bit is expected even where the origin lacked it: 0440 before must be
      // 0640 now.
      expected.mode |= S_IWUSR;
      const bool empty = bytes.count(path) && bytes.at(path).empty();
      // All of it must hold: the caller allows it, the file is known to be empty, its mode is
      // exactly 0600, and its ids are the process's or the origin's. One byte in the file, and
      // only the full owner and mode will do.
      const bool unfinished = interim.allowed && empty && owner.mode == 0600 &&
                              (owner == Owner{interim.process.uid, interim.process.gid, 0600} ||
                               (owner.uid == expected.uid && owner.gid == expected.gid));
      fits |= owner == expected || unfinished;
      wanted += (wanted.empty() ? "" : " or ") + Shown(expected);
    }
    // One fitting candidate is enough; otherwise the line names them all. If no origin was there
    // before, wanted is empty and the file is reported as made from nothing known.
    if (!fits)
      problems.push_back(path + " is " + Shown(owner) +
                         (wanted.empty() ? ", made from nothing known" : ", not " + wanted));
  }
  return problems;
}

}  // namespace zelq::testing
