#include "support/host/posix/names.hpp"
#include "support/host/posix/door.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "support/host/letter_case.hpp"
#include "support/host/posix/calls.hpp"
#include "support/host/posix/errors.hpp"
#include "support/host/posix/system.hpp"

namespace zelq::host::posix {

// A directory's entries in little room, for a directory may hold many: their
// names one after another in blocks, each behind its length and its type,
// and their places in the blocks in the order of a number drawn from their
// names in capitals, then of those names, then as spelt, so that case twins
// lie side by side in byte order and the first of them is found by the
// capitals alone. Blocks of one size, filled
// before the next is taken, grow a listing without copies and leave no holes
// that the next one could not fill. What a look-up learns of an entry it
// found is kept beside, by name.
//
// A listing of more names than one block holds, where the system tells
// where a reading may begin again, keeps only the number of an entry that no
// look-up has asked for, with the group of entries (in the order the system
// lists them) that holds it: a look-up whose number is among them reads
// those groups again for the names. A number is kept either there or with
// the names of all the entries that draw it.
struct Listing {
  std::vector<std::string> blocks;  // no entry across two
  std::vector<std::uint32_t> order;  // an entry's block times its size, plus its place there
  std::size_t gone = 0;              // bytes of the blocks whose entries went
  std::map<std::string, Entry, std::less<>> known;
  std::vector<std::uint64_t> unread;  // a number << 32 | its group, sorted
  std::vector<off_t> groups;          // where the reading of each group begins
};

// A directory the program reached, kept by its identity with a handle on it and
// its entries. Where the system reports each change of the entries (on a
// local file system, through Linux's inotify) they are read once and kept in
// step with the reports, the program's own changes included, exact whatever
// the precision of the clock. Elsewhere and without a watch they are kept as
// long as the directory's time stamps prove them unchanged, and read afresh
// where they cannot.
struct Directory {
  int fd = -1;
  bool local = false;  // the system reports the changes of its entries
  int watch = -1;
  bool read = false;  // the handle's position is past the start
  bool listed = false;
  DirectoryStamp stamp;  // taken before the entries were read, where unwatched
  int kept = 0;
  Listing entries;
  std::string path;  // as the walk that first reached it named it
  uid_t owner = 0;   // as it was opened: only root gives a directory away
};

namespace {

constexpr std::size_t kLongestName = 255;

struct Directories {
  std::map<std::pair<dev_t, ino_t>, Directory> held;
  std::map<int, Directory*> byWatch;
  // Listed in the look-up in hand under a stamp that proves nothing: read
  // again at their next use, they need not take room until then.
  std::vector<Directory*> unsettled;
  // Well below the descriptor limit, so that "no free handle" still means the
  // program's own files ran out.
  std::size_t bound = [] {
    rlimit limit{};
    os.getrlimit(RLIMIT_NOFILE, &limit);
    return std::clamp<rlim_t>(limit.rlim_cur / 2, 4, 1024);
  }();
};

// Never destroyed: a look-up may come as the process ends.
Directories& all = *new Directories;

// The byte order of two names in capitals: below 0, 0 or above. Equal bytes
// fold alike: only where bytes differ is their case weighed.
int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const auto x = static_cast<unsigned char>(UpperLetter(a[i]));
    const auto y = static_cast<unsigned char>(UpperLetter(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

constexpr std::size_t kBlock = std::size_t{1} << 16;

const char* EntryAt(const Listing& listing, std::uint32_t at) {
  return listing.blocks[at / kBlock].data() + at % kBlock;
}

std::string_view NameAt(const Listing& listing, std::uint32_t at) {
  const char* entry = EntryAt(listing, at);
  return {entry + 2, static_cast<unsigned char>(entry[0])};
}

int TypeAt(const Listing& listing, std::uint32_t at) {
  return static_cast<unsigned char>(EntryAt(listing, at)[1]);
}

// A number drawn from a name's capitals (FNV-1a): a listing is ordered by it
// first, so that its entries are sorted as numbers and only names whose
// numbers are equal are weighed byte by byte.
std::uint32_t Drawn(std::string_view name) {
  std::uint32_t drawn = 2166136261u;
  for (char c : name) drawn = (drawn ^ static_cast<unsigned char>(UpperLetter(c))) * 16777619u;
  return drawn;
}

constexpr std::size_t kGroup = 64;  // entries read again for a name not kept
// In place of a group: an entry that came or went by a number kept without
// names, where whether the reading of the listing counted it is not known.
constexpr std::uint32_t kUncertain = UINT32_MAX;

// The entries kept without their names that draw `drawn`.
std::span<const std::uint64_t> UnreadDrawing(const Listing& listing, std::uint32_t drawn) {
  const auto [first, end] = std::equal_range(
      listing.unread.begin(), listing.unread.end(), std::uint64_t{drawn} << 32,
      [](std::uint64_t a, std::uint64_t b) { return a >> 32 < b >> 32; });
  return {first, end};
}

// Below 0, 0 or above: by the numbers drawn, then the names in capitals.
int CompareDrawn(std::string_view a, std::uint32_t drawnA, std::string_view b,
                 std::uint32_t drawnB) {
  if (drawnA != drawnB) return drawnA < drawnB ? -1 : 1;
  return CompareFolded(a, b);
}

bool Before(const Listing& listing, std::uint32_t a, std::uint32_t b) {
  const std::string_view x = NameAt(listing, a), y = NameAt(listing, b);
  const int folded = CompareDrawn(x, Drawn(x), y, Drawn(y));
  return folded != 0 ? folded < 0 : x < y;
}

// The entries whose names in capitals are those of `name`, case twins in byte order.
std::span<const std::uint32_t> Matching(const Listing& listing, std::string_view name) {
  const auto& order = listing.order;
  const std::uint32_t drawn = Drawn(name);
  auto compared = [&](std::uint32_t at) {
    const std::string_view entry = NameAt(listing, at);
    return CompareDrawn(entry, Drawn(entry), name, drawn);
  };
  auto first = std::partition_point(order.begin(), order.end(),
                                    [&](std::uint32_t at) { return compared(at) < 0; });
  auto end = first;
  while (end != order.end() && compared(*end) == 0) ++end;
  return {first, end};
}

// The room of a block just filled, with a little to spare for the entries
// that the run itself makes.
void Fit(std::string& block) {
  std::string fitted;
  fitted.reserve(block.size() + block.size() / 16 + 16);
  fitted = block;
  block.swap(fitted);
}

// False where the listing has no room left for it.
bool Store(Listing& listing, std::string_view name, int type, std::uint32_t& at) {
  auto& blocks = listing.blocks;
  if (blocks.empty() || blocks.back().size() + 2 + name.size() > kBlock) {
    if (blocks.size() == UINT32_MAX / kBlock + 1) return false;
    blocks.emplace_back().reserve(kBlock);
  }
  std::string& block = blocks.back();
  at = static_cast<std::uint32_t>((blocks.size() - 1) * kBlock + block.size());
  block += static_cast<char>(name.size());
  block += static_cast<char>(type);
  block += name;
  return true;
}

// Each entry's place, in the order the entries were stored.
template <class Each>
void EachStored(const Listing& listing, Each each) {
  for (std::size_t b = 0; b < listing.blocks.size(); ++b) {
    const std::string& block = listing.blocks[b];
    for (std::size_t at = 0; at < block.size(); at += 2 + static_cast<unsigned char>(block[at]))
      each(static_cast<std::uint32_t>(b * kBlock + at));
  }
}

// The order of the entries just stored, where `entries` tells how many:
// sorted by their numbers with their places beside them, and then, where
// numbers are equal, by their names.
void Order(Listing& listing, std::size_t entries) {
  auto& order = listing.order;
  order.reserve(entries + entries / 16 + 16);
  std::vector<std::uint64_t> drawn;
  drawn.reserve(entries);
  EachStored(listing, [&](std::uint32_t place) {
    drawn.push_back(std::uint64_t{Drawn(NameAt(listing, place))} << 32 | place);
  });
  std::sort(drawn.begin(), drawn.end());
  for (std::uint64_t entry : drawn) order.push_back(static_cast<std::uint32_t>(entry));
  for (std::size_t first = 0, end = 0; first < drawn.size(); first = end) {
    end = first + 1;
    while (end < drawn.size() && drawn[end] >> 32 == drawn[first] >> 32) ++end;
    if (end - first > 1)
      std::sort(order.begin() + first, order.begin() + end,
                [&](std::uint32_t a, std::uint32_t b) { return Before(listing, a, b); });
  }
  if (!listing.blocks.empty()) Fit(listing.blocks.back());
}

void Remove(Listing& listing, std::string_view name) {
  const std::span<const std::uint32_t> twins = Matching(listing, name);
  auto at = std::ranges::find(twins, name, [&](std::uint32_t at) { return NameAt(listing, at); });
  if (at == twins.end()) return;
  if (auto known = listing.known.find(name); known != listing.known.end())
    listing.known.erase(known);
  listing.gone += 2 + name.size();
  listing.order.erase(listing.order.begin() + (&*at - listing.order.data()));
  std::size_t stored = 0;
  for (const std::string& block : listing.blocks) stored += block.size();
  if (listing.gone <= stored / 2) return;
  Listing kept;
  for (std::uint32_t& entry : listing.order)
    Store(kept, NameAt(listing, entry), TypeAt(listing, entry), entry);
  if (!kept.blocks.empty()) Fit(kept.blocks.back());
  listing.blocks.swap(kept.blocks);
  listing.gone = 0;
}

// False where the listing cannot hold it.
bool Insert(Listing& listing, std::string_view name, int type) {
  Remove(listing, name);
  std::uint32_t at = 0;
  if (name.size() > kLongestName) return true;
  if (!Store(listing, name, type, at)) return false;
  auto place = std::upper_bound(
      listing.order.begin(), listing.order.end(), at,
      [&](std::uint32_t a, std::uint32_t b) { return Before(listing, a, b); });
  listing.order.insert(place, at);
  return true;
}

// Its room given back: a string that an empty one is moved onto keeps its own.
void Clear(Listing& listing) {
  Listing gone;
  std::swap(listing, gone);
}

// What a look-up learns of an entry it found, kept while the entry stands.
using Known = std::pair<const std::string, Entry>;
Known& KnownAt(Listing& listing, std::uint32_t at) {
  auto [known, fresh] = listing.known.try_emplace(std::string(NameAt(listing, at)));
  if (fresh) known->second.type = TypeAt(listing, at);
  return *known;
}

// Nothing known is trusted any more: every listing goes, with every watch,
// and every directory that no open file needs.
void ForgetAll() {
  // Nothing allocated: the process's end comes this way, a failure's too.
  for (const auto& [watch, dir] : all.byWatch) EndWatch(watch);
  DropChanges();
  all.byWatch.clear();
  all.unsettled.clear();
  for (auto& [identity, dir] : all.held) {
    if (dir.kept == 0) os.close(dir.fd);
    dir.watch = -1;
    dir.listed = false;
    Clear(dir.entries);
  }
  std::erase_if(all.held, [](const auto& held) { return held.second.kept == 0; });
}

void Apply(int watch, Change change, std::string_view name, bool directory) {
  auto watched = all.byWatch.find(watch);
  if (watched == all.byWatch.end()) return;
  Directory& dir = *watched->second;
  if (!dir.listed) return;
  const std::uint32_t drawn = Drawn(name);
  if (change == Change::Other) {
    dir.listed = false;
  } else if (!UnreadDrawing(dir.entries, drawn).empty()) {
    auto& unread = dir.entries.unread;
    const std::uint64_t uncertain = std::uint64_t{drawn} << 32 | kUncertain;
    unread.insert(std::upper_bound(unread.begin(), unread.end(), uncertain), uncertain);
  } else if (change == Change::Created) {
    dir.listed = Insert(dir.entries, name, directory ? DT_DIR : DT_UNKNOWN);
  } else {
    Remove(dir.entries, name);
  }
}

// Every look-up begins with the changes made since the one before.
void CatchUp() {
  for (Directory* dir : all.unsettled) {
    dir->listed = false;
    Clear(dir->entries);
  }
  all.unsettled.clear();
  if (all.held.size() >= all.bound || !ReadChanges(Apply)) ForgetAll();
}

Refusal refusal;  // of the look-up in hand

std::string Joined(const std::string& directory, const std::string& entry) {
  return (directory == "/" ? "" : directory) + "/" + entry;
}

// A directory's descriptor and state, not yet held.
int OpenUnheld(int at, const char* name, int flags, int& fd, struct stat& state) {
  fd = RetryAfterSignal(-1, os.openat, at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags, 0);
  if (fd < 0) return errno;
  if (os.fstat(fd, &state) == 0) return 0;
  int error = errno;
  os.close(fd);
  return error;
}

// Held from then on; one held already keeps its own handle.
Directory& Hold(int fd, const struct stat& state, std::string path) {
  auto [held, fresh] = all.held.try_emplace({state.st_dev, state.st_ino});
  Directory& dir = held->second;
  if (!fresh) {
    os.close(fd);
    return dir;
  }
  dir.fd = fd;
  dir.local = ChangesReported(fd);
  dir.path = std::move(path);
  dir.owner = state.st_uid;
  return dir;
}

// The directory that `name` opens; O_NOFOLLOW in `flags` where it must be a
// plain one.
int OpenDirectory(int at, const char* name, int flags, Directory*& dir, std::string path) {
  int fd;
  struct stat state {};
  if (int error = OpenUnheld(at, name, flags, fd, state)) return error;
  dir = &Hold(fd, state, std::move(path));
  return 0;
}

// A link among the directories of a name. The game's own user may arrange
// links in a tree that root upgrades: a process with more rights than the
// link's owner follows it only where root owns it or its owner also owns the
// directory it leads to, as web servers do. Decided on the link that is read
// and the directory that is opened, so that a link swapped in meanwhile leads
// nowhere else; a refused link leads nowhere (ELOOP, path not found).
int Follow(Directory& dir, const std::string& entry, Directory*& child) {
  FileState state;
  std::string target;
  if (int error = LinkAt(dir.fd, entry.c_str(), state, target)) return error;
  if (S_ISDIR(state.mode))
    return OpenDirectory(dir.fd, entry.c_str(), O_NOFOLLOW, child, Joined(dir.path, entry));
  if (!S_ISLNK(state.mode)) return ENOTDIR;
  int fd;
  struct stat opened {};
  if (int error = OpenUnheld(dir.fd, target.c_str(), 0, fd, opened)) return error;
  if (state.owner != 0 && state.owner != os.geteuid() && opened.st_uid != state.owner) {
    os.close(fd);
    refusal = {dir.fd, entry, target, state.owner, opened.st_uid};
    return ELOOP;
  }
  child = &Hold(fd, opened, target.starts_with('/') ? target : Joined(dir.path, target));
  return 0;
}

// A directory on the way that is missing, or is no directory, is path not found.
int PathCode(int error) { return Missing(error) ? 3 : error ? DosCode(error) : 0; }

// A directory learnt at its first use and held from then on.
int Anchor(const char* path, Directory*& held, Directory*& directory) {
  if (held == nullptr) {
    char here[PATH_MAX];
    std::string named = path;
    if (named == ".") named = os.getcwd(here, sizeof here) != nullptr ? here : "";
    if (named.size() > 1 && named.back() == '/') named.pop_back();
    if (int error = OpenDirectory(AT_FDCWD, path, 0, held, named)) return PathCode(error);
    ++held->kept;
  }
  directory = held;
  return 0;
}

Directory* start = nullptr;  // the current directory, held from the first look-up

// No name a look-up takes is longer: a longer entry is never found, and is
// not kept, nor counted in a group.
bool Counted(std::string_view name) {
  return name != "." && name != ".." && name.size() <= kLongestName;
}

struct Reading {
  Listing& listing;
  std::size_t entries = 0;
  bool held = true;  // every entry found room
  std::vector<off_t> groups{0};  // empty where the system tells no places
};

bool AddEntry(void* context, std::string_view name, int type, off_t next) {
  auto& reading = *static_cast<Reading*>(context);
  if (!Counted(name)) return true;
  std::uint32_t at = 0;
  reading.held = Store(reading.listing, name, type, at);
  if (next < 0) reading.groups.clear();
  if (++reading.entries % kGroup == 0 && !reading.groups.empty()) reading.groups.push_back(next);
  return reading.held;
}

// Of a listing just read, only the names that draw the number of `kept`;
// the rest by their numbers and groups. The order is made after.
void Thin(Listing& listing, Reading& reading, std::string_view kept) {
  const std::uint32_t wanted = Drawn(kept);
  Listing thin;
  std::uint32_t entry = 0, at = 0;
  thin.unread.reserve(reading.entries);
  EachStored(listing, [&](std::uint32_t place) {
    const std::string_view name = NameAt(listing, place);
    if (const std::uint32_t drawn = Drawn(name); drawn != wanted)
      thin.unread.push_back(std::uint64_t{drawn} << 32 | entry / kGroup);
    else
      Store(thin, name, TypeAt(listing, place), at);
    ++entry;
  });
  std::sort(thin.unread.begin(), thin.unread.end());
  reading.groups.shrink_to_fit();
  thin.groups = std::move(reading.groups);
  reading.entries -= thin.unread.size();
  std::swap(listing, thin);
}

// An unwatched listing is kept while the stamp it was read under stands,
// settled, as it was.
int StillListed(Directory& dir, bool& still) {
  still = false;
  if (!dir.listed || !dir.stamp.settled) return 0;
  DirectoryStamp now;
  if (int error = StampOf(dir.fd, now)) return error;
  still = SameStamp(now, dir.stamp);
  return 0;
}

// The watch comes first, so that no change made while the entries are read
// goes unreported; without one, the stamp. `name` is the one looked up.
int List(Directory& dir, std::string_view name) {
  if (dir.listed && dir.watch >= 0) return 0;
  if (dir.watch < 0) {
    bool still = false;
    if (int error = StillListed(dir, still)) return error;
    if (still) return 0;
  }
  Directory* back = nullptr;
  if (dir.local && dir.watch < 0 && Anchor(".", start, back) == 0) {
    if (int error = WatchEntries(dir.fd, back->fd, dir.watch)) return error;
    if (dir.watch >= 0) all.byWatch[dir.watch] = &dir;
  }
  dir.listed = false;
  Clear(dir.entries);
  if (int error = dir.watch < 0 ? StampOf(dir.fd, dir.stamp) : 0) return error;
  Reading reading{dir.entries};
  if (int error = ReadEntries(dir.fd, std::exchange(dir.read, true), AddEntry, &reading))
    return error;
  if (!reading.held) return EOVERFLOW;
  // Only a listing that is kept pays for its thinning.
  if (dir.entries.blocks.size() > 1 && (dir.watch >= 0 || dir.stamp.settled))
    Thin(dir.entries, reading, name);
  Order(dir.entries, reading.entries);
  dir.listed = true;
  if (dir.watch < 0 && !dir.stamp.settled) all.unsettled.push_back(&dir);
  return 0;
}

using Named = std::pair<std::string, int>;  // a name and its type

struct Reread {
  std::uint32_t drawn;
  bool whole = false;  // every entry, not a group
  std::size_t counted = 0;
  std::vector<Named> found;  // each once, though groups that moved may overlap
};

bool AddDrawing(void* context, std::string_view name, int type, off_t) {
  auto& reread = *static_cast<Reread*>(context);
  if (!Counted(name)) return true;
  if (Drawn(name) == reread.drawn && !std::ranges::count(reread.found, name, &Named::first))
    reread.found.emplace_back(name, type);
  return reread.whole || ++reread.counted < kGroup;
}

// The names of the entries that draw the number of `name`, where only the
// number was kept: read again in their groups. As many names found as
// entries counted are those entries, for every change of an entry by that
// number since was reported. Where one was, or fewer are found (the groups
// moved), the listing is read again whole. Where the system tells no places,
// every entry is read again for those names.
int Resolve(Directory& dir, std::string_view name) {
  Listing& listing = dir.entries;
  const std::uint32_t drawn = Drawn(name);
  const std::span<const std::uint64_t> unread = UnreadDrawing(listing, drawn);
  if (unread.empty()) return 0;
  if (static_cast<std::uint32_t>(unread.back()) == kUncertain) {
    dir.listed = false;
    return List(dir, name);
  }
  Reread reread{drawn, listing.groups.empty()};
  if (reread.whole) {
    if (int error = ReadEntries(dir.fd, true, AddDrawing, &reread)) return error;
  }
  for (std::size_t i = 0; i < unread.size() && !reread.whole; ++i) {
    const auto group = static_cast<std::uint32_t>(unread[i]);
    if (i > 0 && group == static_cast<std::uint32_t>(unread[i - 1])) continue;
    reread.counted = 0;
    if (int error = ReadEntriesAt(dir.fd, listing.groups[group], AddDrawing, &reread)) return error;
  }
  if (!reread.whole && reread.found.size() != unread.size()) {
    dir.listed = false;
    return List(dir, name);
  }
  const auto first = listing.unread.begin() + (unread.data() - listing.unread.data());
  listing.unread.erase(first, first + static_cast<std::ptrdiff_t>(unread.size()));
  for (const auto& [entry, type] : reread.found)
    if (!Insert(listing, entry, type)) return EOVERFLOW;
  return 0;
}

// A listing that answers for `name`.
int ListFor(Directory& dir, std::string_view name) {
  if (int error = List(dir, name)) return error;
  return Resolve(dir, name);
}

// The first entry that `name` reaches in byte order among its case twins, or none.
int Lookup(Directory& dir, std::string_view name, Known*& found) {
  if (int error = ListFor(dir, name)) return error;
  const std::span<const std::uint32_t> twins = Matching(dir.entries, name);
  found = twins.empty() ? nullptr : &KnownAt(dir.entries, twins.front());
  return 0;
}

Conflict conflict;  // of the look-up in hand

// Where a process with more rights than the tree's owner finds a directory
// that others may write, it takes there only the entries of the directory's
// owner, the tree's owner and root: another user's file there may have been
// put in its way. The owners are known once looked at; the directory's mode,
// which its owner may change, is looked at afresh where an entry is none of
// theirs. 0 with `foreign` told; 2 where the entry went meanwhile; the code
// of a look that failed.
int Guard(Directory& dir, Entry& entry, const std::string& name, bool& foreign) {
  foreign = false;
  if (os.geteuid() != 0) return 0;
  if (!entry.ownerKnown) {
    FileState state;
    if (int error = StateAt(dir.fd, name.c_str(), state)) return Missing(error) ? 2 : DosCode(error);
    entry.ownerKnown = true;
    entry.owner = state.owner;
  }
  Directory* tree = nullptr;
  if (int code = Anchor(".", start, tree)) return code;
  if (entry.owner == 0 || entry.owner == dir.owner || entry.owner == tree->owner) return 0;
  struct stat state {};
  if (os.fstat(dir.fd, &state) != 0) return DosCode(errno);
  foreign = tree->owner != 0 && (state.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0;
  return 0;
}

// The entry that a name's last step takes among those it matches, the case
// twins in byte order; none where it takes none. 5, with the conflict noted,
// where a change may take none of them.
int LookupLast(Directory& dir, std::string_view name, Use use, Known*& found) {
  found = nullptr;
  if (int error = ListFor(dir, name)) return PathCode(error);
  const std::span<const std::uint32_t> twins = Matching(dir.entries, name);
  if (use == Use::Change && twins.size() > 1) {
    conflict = {dir.fd, true, {}};
    for (std::uint32_t twin : twins) conflict.entries.emplace_back(NameAt(dir.entries, twin));
    return 5;
  }
  for (std::uint32_t at : twins) {
    Known& entry = KnownAt(dir.entries, at);
    bool foreign = false;
    const int code = Guard(dir, entry.second, entry.first, foreign);
    if (code == 2) continue;
    if (code != 0) return code;
    if (!foreign) {
      found = &entry;
      return 0;
    }
    if (use == Use::Read) continue;
    conflict = {dir.fd, false, {entry.first}, entry.second.owner, dir.owner, start->owner};
    return 5;
  }
  return 0;
}

// A plain directory stays where its entry leads while the entry stands, and
// is opened as one: a link that took its place meanwhile (ENOTDIR, ELOOP on
// older kernels) is followed as a link. A link may lead elsewhere at any
// moment and is followed afresh each time.
int Enter(Directory& dir, std::string_view name, Directory*& child) {
  Known* found = nullptr;
  if (int error = Lookup(dir, name, found)) return error;
  if (found == nullptr) return ENOENT;
  if ((child = found->second.child) != nullptr) return 0;
  const std::string& entry = found->first;
  int error = found->second.type == DT_LNK ? ENOTDIR
                                            : OpenDirectory(dir.fd, entry.c_str(), O_NOFOLLOW, child,
                                                            Joined(dir.path, entry));
  if (error == ENOTDIR || error == ELOOP) return Follow(dir, entry, child);
  if (error == 0 && found->second.type == DT_DIR) found->second.child = child;
  return error;
}

std::optional<std::string> assumedProgramPath;

// Read once, as DOS learns it once at the start; the drives are learnt from it.
const std::string& HostProgramPath() {
  static const std::string running = RunningProgram();
  return assumedProgramPath ? *assumedProgramPath : running;
}

// "drive_c", in any case, is C; any other name gives 0.
char DriveLetterOf(std::string_view name) {
  std::string folded = UpperCased(name);
  char letter = folded.size() == 7 && folded.starts_with("DRIVE_") ? folded[6] : 0;
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

// Learnt once, from the program's path and the current directory: the
// program's nearest drive_<letter> ancestor, the directory that holds it and
// the other drives, and the drive that holds the current directory.
struct Drives {
  char program = 0;         // 0: the program lies in no drive tree
  std::string tree;         // ending in '/'
  std::string pathOnDrive;  // the program's
  char current = 'Z';
};

const Drives& TheDrives() {
  static const Drives drives = [] {
    Drives found;
    std::string_view dir = HostProgramPath();
    dir = dir.substr(0, dir.rfind('/'));  // from the program's own directory up
    for (std::size_t slash; found.program == 0 && (slash = dir.rfind('/')) != dir.npos;) {
      found.program = DriveLetterOf(dir.substr(slash + 1));
      found.tree = dir.substr(0, slash + 1);
      dir = dir.substr(0, slash);
    }
    if (found.program != 0) found.pathOnDrive = HostProgramPath().substr(found.tree.size() + 7);
    char cwd[PATH_MAX];
    std::string_view here = os.getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
    here = found.program != 0 && here.starts_with(found.tree) ? here.substr(found.tree.size()) : "";
    if (char letter = DriveLetterOf(here.substr(0, here.find('/')))) found.current = letter;
    return found;
  }();
  return drives;
}

// The root directory of a drive: 3 for a drive that has no directory.
int DriveRoot(char letter, Directory*& root) {
  static Directory *hostRoot = nullptr, *tree = nullptr;
  if (letter == 'Z') return Anchor("/", hostRoot, root);
  if (TheDrives().program == 0) return 3;
  if (int code = Anchor(TheDrives().tree.c_str(), tree, root)) return code;
  return PathCode(Enter(*tree, std::string("DRIVE_") + letter, root));
}

// The directory that a name's first component is relative to, and the root of
// its drive when the name named one.
int BaseOf(std::string_view& name, Directory*& base, Directory*& root) {
  char drive = TheDrives().current;
  bool onCurrentDrive = true;
  if (name.size() >= 2 && name[1] == ':' && UpperLetter(name[0]) >= 'A' &&
      UpperLetter(name[0]) <= 'Z') {
    onCurrentDrive = UpperLetter(name[0]) == drive;
    drive = UpperLetter(name[0]);
    name.remove_prefix(2);
  }
  if (onCurrentDrive && name.find_first_of("\\/") != 0) return Anchor(".", start, base);
  int code = DriveRoot(drive, root);
  base = root;
  return code;
}

// The next piece of `name` between separators, taken off its front; empty
// when none is left.
std::string_view NextPiece(std::string_view& name) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  auto start = std::find_if_not(name.begin(), name.end(), separator);
  auto end = std::find_if(start, name.end(), separator);
  std::string_view piece(start, end);
  name.remove_prefix(static_cast<std::size_t>(end - name.begin()));
  return piece;
}

// The directories a name passed through, for "..": the root of a drive is
// its own parent, so that no name leads out of its drive's directory. A ".."
// after a link goes back to where the link stands, as in DOS.
struct DirectoriesPassed {
  Directory* directories[kLongestName / 2 + 1];
  std::size_t depth = 1;
  Directory* root = nullptr;  // of the drive the name is on, once known
  Directory*& Last() { return directories[depth - 1]; }
};

int BackToParent(DirectoriesPassed& way) {
  if (int code = way.root != nullptr ? 0 : DriveRoot(TheDrives().current, way.root)) return code;
  if (way.Last() == way.root) return 0;
  if (way.depth == 1) {
    const std::string& path = way.Last()->path;
    std::string parent = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
    return PathCode(OpenDirectory(way.Last()->fd, "..", 0, way.Last(), parent));
  }
  --way.depth;
  return 0;
}

}  // namespace

void ForgetListings() { ForgetAll(); }

int ResolveName(std::string_view dosName, HostName& name, Use use) {
  refusal.at = -1;
  conflict.at = -1;
  // Never cut a name short: a longer name designates no file at all.
  if (dosName.size() > kLongestName || dosName.find('\0') != std::string_view::npos) return 3;
  CatchUp();
  DirectoriesPassed way;
  if (int code = BaseOf(dosName, way.Last(), way.root)) return code;
  std::string_view piece = NextPiece(dosName);
  if (piece.empty()) return 3;
  for (std::string_view next; !piece.empty(); piece = next) {
    next = NextPiece(dosName);
    if (int code = piece == ".." ? BackToParent(way) : 0) return code;
    if (piece == "." || piece == "..") {
      if (next.empty()) {  // the directory itself, as its own entry "."
        name.entry.assign(1, '.');
        name.found = true;
      }
    } else if (next.empty()) {
      Known* found = nullptr;
      if (int code = LookupLast(*way.Last(), piece, use, found)) return code;
      name.found = found != nullptr;
      name.entry = found != nullptr ? std::string_view(found->first) : piece;
      name.known = found != nullptr ? &found->second : nullptr;
    } else {
      Directory* child = nullptr;
      if (int code = PathCode(Enter(*way.Last(), piece, child))) return code;
      way.directories[way.depth++] = child;
    }
  }
  name.directory = way.Last();
  name.at = way.Last()->fd;
  return 0;
}

const Refusal& LastRefusal() { return refusal; }
const Conflict& LastConflict() { return conflict; }

// Where the system cannot tell (Linux without /proc, or with its descriptor
// links refused), the path the directory was reached by, its links resolved
// where they can be: a list's identity must not stop a run that can name it.
int EntryPath(int at, const std::string& entry, std::string& path) {
  auto held = std::ranges::find_if(all.held, [at](const auto& dir) { return dir.second.fd == at; });
  if (held == all.held.end()) return 162;
  if (DirectoryPath(at, path) != 0) {
    const std::string& walked = held->second.path;
    if (walked.empty()) return 162;
    char resolved[PATH_MAX];
    path = os.realpath(walked.c_str(), resolved) != nullptr ? resolved : walked;
  }
  if (path != "/") path += '/';
  path += entry;
  return 0;
}

void KeepDirectory(Directory& directory) { ++directory.kept; }
void ReleaseDirectory(Directory& directory) { --directory.kept; }

void AssumeProgramPath(std::string hostPath) { assumedProgramPath = LearntProgramPath(hostPath); }

std::string DosProgramPath() {
  const Drives& drives = TheDrives();
  std::string path = drives.program != 0 ? drives.pathOnDrive : HostProgramPath();
  std::replace(path.begin(), path.end(), '/', '\\');
  if (path.empty()) return {};
  return std::string(1, drives.program != 0 ? drives.program : 'Z') + ":" + path;
}

}  // namespace zelq::host::posix
