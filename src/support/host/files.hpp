// DOS-level file services of the host. Names are DOS names (drive letter,
// `\` or `/` separators, letter case not told apart); each host maps them onto
// its own file system. Every call answers 0 or a DOS failure code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelq::host {

// The host's own handle, wide enough for a descriptor or a Windows HANDLE.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class Access { Read, ReadWrite };
enum class SeekFrom { Start, Current, End };

// Attribute bits of a directory entry, as DOS reports them.
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kVolumeLabel = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;

// 0 with the entry's attributes; 2 or 3 when the name or a directory on its
// path is missing, or designates no file (a FIFO, a device); any other code
// when the host refused or failed to look.
int FileAttributes(std::string_view name, std::uint8_t& attributes);
// The codes that say a name designates nothing (2, 3), as FileAttributes
// gives them: every test for an absent name asks this, and any other code
// is a look-up that failed.
constexpr bool Absent(int code) { return code == 2 || code == 3; }

int FileOpen(std::string_view name, Access access, FileHandle& handle);
// Creates the file, or cuts an existing one to length 0; open for both ways.
// A file made from another (`model`, open) takes that file's owner, group and
// permissions, as far as the process may give them. A file that stands owned
// by another than the model's owner or the process, or open to more than the
// model, or that shares its data with other names, is replaced by a new
// file, never cut: no descriptor another opened on it before reads what is
// written now.
int FileCreate(std::string_view name, FileHandle& handle, FileHandle model = kNoFile);
// The process's standard input, for a tool that reads a file from it
// (`zelq-records -`): read with FileRead until it gives no byte; never closed.
// A pipe's reads may give fewer bytes than asked before its end.
FileHandle StandardInput();
// A file that takes the place of the one at `name` whole when it is closed,
// so that the name holds the old file or the new one, whole, at every moment,
// whatever ends the process or the power. It is made beside the old one as
// `beside` (a name in the same directory that the caller keeps free), given
// the old one's owner, group, permissions and, where the host has them, its
// extended attributes (`model`'s owner, group and permissions where no file
// stands); FileClose flushes it, renames it over `name` and flushes the
// directory, and fails with the code of the step that failed, the name as it
// was. Where the directory refuses a new entry, the old file is cut and
// written in place as by FileCreate: then a kill leaves it cut.
int FileReplace(std::string_view name, std::string_view beside, FileHandle& handle,
                FileHandle model);
// One system read: fewer bytes than asked only at the end of the file.
int FileRead(FileHandle handle, std::span<std::byte> bytes, std::size_t& count);
// Goes on after a partial write until every byte is written or an error comes.
int FileWrite(FileHandle handle, std::span<const std::byte> bytes,
              std::size_t& count);
int FileSeek(FileHandle handle, std::int64_t offset, SeekFrom from,
             std::int64_t& position);
// Releases the handle in every case; a file that was created or written is
// first flushed to stable storage with its directory entry.
int FileClose(FileHandle handle);
// The deletion reaches stable storage with the directory before it returns,
// where the host can flush a directory; a failed flush is a write fault.
int FileErase(std::string_view name);
// FileErase when the name designates a file, nothing (0) when its entry or a
// directory on its path is missing; the test and the deletion on one look-up.
// A look-up that fails otherwise gives its code.
int FileEraseIfPresent(std::string_view name);

// The host's own absolute path of the entry that the name reaches, or, where
// none matches, of the entry that a file created under it would be: for a
// tool that tells an operator which files a run uses. 0 or the code of the
// look-up.
int HostPath(std::string_view name, std::string& path);

// A symbolic link on a name's way that the host does not follow for this
// process, so that the name leads nowhere: its owner may lead a process with
// more rights than its own only to what that owner owns.
struct UnfollowedLink {
  std::string path;    // the link's own host path
  std::string target;  // what it reads
  std::uint32_t owner = 0;
  std::uint32_t targetOwner = 0;  // of the directory it leads to
};

// A file's owner and group as the host numbers them, for a tool that tells
// an operator what a run would give the files it makes.
struct Ownership {
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  bool operator==(const Ownership&) const = default;
};

// 0 with the link where the look-up of `name` ends at one; 2 where it does
// not; another code where the look-up fails otherwise.
int UnfollowedLinkOn(std::string_view name, UnfollowedLink& link);

// An entry at the last step of a name that the host will not change, nor
// take as the name's file: case twins, of which it cannot tell which one is
// meant; or, for a process with more rights than the tree's owner (the
// current directory's), an entry in a directory that others may write
// (sticky, group- or world-writable) that is owned by none of the
// directory's owner, the tree's owner and root, as Linux's
// fs.protected_regular keeps them from privileged programs. Reads take the
// first twin in byte order, and see such an entry as absent.
struct RefusedEntry {
  enum class Why : std::uint8_t { Twins, Foreign } why = Why::Twins;
  std::vector<std::string> paths;  // host paths: the twins, or the entry
  std::string owner, directoryOwner, treeOwner;  // Foreign: as the host names users
};

// 0 where a file may be created, cut or erased at `name` as its entries
// stand now; 5 with what stands in the way, as every such change there
// answers. 0 too where a directory on its way is missing, which the change
// meets itself; the look-up's code where it fails otherwise.
int RefusedEntryAt(std::string_view name, RefusedEntry& refused);

// Whose the file `from` is, and whose `into`, as the host names users.
struct Owners {
  std::string from, into;
  bool intoMissing = false;  // then `into` is its directory's owner
};

// Whether the owner of the file `from` could itself have written the file
// `into`: it owns it, or it is the process's own user, whose rights the
// system weighs at the write, or root; where `into` is missing, it may
// create an entry in its directory. 0 where it could, 5 where not, the
// look-up's code where either name leads nowhere; `owners` is told in each case.
int OwnerCouldWrite(std::string_view from, std::string_view into, Owners& owners);

// Exclusive locks of a run on the directories whose files it changes, held
// open so that they cannot go away under the lock, and let go however the
// process ends.
//
// The run's: on the current directory and on the directory `programDir`
// names (a DOS name ending in its separator; empty: none), taken once where
// both are one, held to the end; 5 when another process holds either.
int LockRun(std::string_view programDir);
// The directory that holds the file `name` (a command list), for the moment
// it is rewritten: a lock another process holds is waited for, up to
// kListLockWaitSeconds, then 5; the look-up's code where the name leads nowhere.
// Nothing is taken where the run's lock covers the directory. One at a time,
// so that no two runs wait on each other: taking one lets go of the last.
int LockListDirectory(std::string_view name);
void UnlockListDirectory();
inline constexpr int kListLockWaitSeconds = 10;

}  // namespace zelq::host
