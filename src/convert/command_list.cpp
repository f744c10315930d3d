#include "convert/command_list.hpp"

#include <algorithm>

#include "convert/node_files.hpp"
#include "convert/records.hpp"
#include "convert/steps.hpp"
#include "support/fileio.hpp"
#include "support/paths.hpp"

namespace zelq {
namespace {

struct NodeLines {
  std::string launch, call;
};

NodeLines LinesOf(int node) {
  std::string programDir = UpperCased(ProgramDir());
  return {LaunchLine(programDir, node), CallLine(programDir, node)};
}

std::string_view AsText(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The two places a list's text is carried to, each with the same two
// operations: `Put` takes the next bytes, and `Done` tells when nothing more
// need come. `caller` tells their checks apart, which serve several loops.
struct FileWriter {
  TextFile& file;
  const Caller& caller;

  bool Done() const { return false; }
  void Put(std::string_view text) {
    WriteText(file, text);
    CheckIoWithin<steps::kTextWritten>(caller);
  }
};

// Compares the text with the bytes of `file`, as the disk may have kept them,
// to learn whether the file is a first part of it, or all of it.
struct FileComparer {
  TextFile& file;
  const Caller& caller;
  std::span<const std::byte> unmatched{};  // read from `file`, not yet compared
  bool differs = false;
  bool fileEnded = false;  // before the text did: a first part of it

  bool Done() const { return differs || fileEnded; }
  void Put(std::string_view text) {
    while (!text.empty() && !Done()) {
      if (unmatched.empty()) {
        unmatched = TakeBytes(file);
        CheckIoWithin<steps::kComparedRead>(caller);
        fileEnded = unmatched.empty();
        if (fileEnded) return;
      }
      const std::size_t length = std::min(text.size(), unmatched.size());
      differs = !KeptAsWritten(unmatched.first(length),
                               std::as_bytes(std::span(text)).first(length));
      text.remove_prefix(length);
      unmatched = unmatched.subspan(length);
    }
  }
};

// Copies one line with its every byte, however long, and compares it whole
// with the launch line (when `lines` is given), a piece at a time. What it
// matched of the launch line is held back until the line proves to differ,
// so that no line is held whole. `piece` is the caller's, kept from line to
// line so that no line costs an allocation.
template <typename Sink>
void CopyLine(TextFile& from, Sink& to, const NodeLines* lines, std::string& piece) {
  bool mayBeLaunch = lines != nullptr;
  std::size_t matched = 0;
  for (;;) {
    bool ended = ReadLinePiece(from, piece);
    CheckIoWithin<steps::kTextRead>(to.caller);
    // Lengths first, as most lines differ in length: the last piece must end
    // where the launch line ends.
    std::size_t reach = matched + piece.size();
    if (mayBeLaunch &&
        (ended ? reach == lines->launch.size() : reach <= lines->launch.size()) &&
        lines->launch.compare(matched, piece.size(), piece) == 0) {
      matched = reach;
    } else {
      if (mayBeLaunch && matched > 0) to.Put(std::string_view(lines->launch).substr(0, matched));
      mayBeLaunch = false;
      if (ended) piece += "\r\n";  // a line's last piece goes with its line end
      to.Put(piece);
    }
    if (ended) break;
  }
  if (mayBeLaunch) {  // it was the launch line, whole
    to.Put(lines->call);
    to.Put("\r\n");
  }
}

// The text of `from` line by line, launch lines replaced by call lines when
// `lines` is given; then a Ctrl-Z and every byte behind it as they stand: DOS
// readers see the text end there as before, and nothing of the operator's is
// dropped.
template <typename Sink>
void CopyRewritten(TextFile& from, Sink& to, const NodeLines* lines) {
  std::string piece;
  for (;;) {
    bool atEnd = AtEnd(from);
    CheckIoWithin<steps::kTextRead>(to.caller);
    if (atEnd || to.Done()) break;
    CopyLine(from, to, lines, piece);
  }
  while (!to.Done()) {
    std::span<const std::byte> bytes = TakeBytes(from);
    CheckIoWithin<steps::kTextRead>(to.caller);
    if (bytes.empty()) break;
    to.Put(AsText(bytes));
  }
}

// The last steps: the complete temporary file copied into the list's
// replacement, which takes the list's owner, mode and attributes (the
// temporary file's, which took them from it, where the list is gone) and its
// place as it is closed; then deleted. A replacement that a stopped run left
// goes first.
void WriteBack(TextFile& temp, TextFile& list) {
  const std::string beside = ListReplacementOf(list.name);
  DeleteIfPresent<steps::kListReplacementDeleted>(beside);
  CheckIo<steps::kListReplacementDeleted>();
  OpenExisting(temp);
  CheckIo<steps::kTempListOpened>();
  CreateReplacement(list, beside, temp);
  CheckIo<steps::kListReplaced>();
  FileWriter writer{list, steps::kWriteBack};
  CopyRewritten(temp, writer, nullptr);
  CloseFile(temp);
  CheckIo<steps::kTempListClosed>();
  CloseFile(list);
  CheckIo<steps::kListClosed>();
  DeleteIfPresent<steps::kTempListDeleted>(kTempList);
}

// Whether `file` is a first part, or all, of the text `from` holds with its
// launch lines replaced: both are opened, read side by side and closed.
bool IsFirstPartOfRewrite(TextFile& file, TextFile& from, const NodeLines& lines,
                          const Caller& caller) {
  OpenExisting(from);
  CheckIoWithin<steps::kRewrittenOpened>(caller);
  OpenExisting(file);
  CheckIoWithin<steps::kComparedOpened>(caller);
  FileComparer comparer{file, caller};
  CopyRewritten(from, comparer, &lines);
  bool firstPart = comparer.fileEnded ||
                   (!comparer.differs && comparer.unmatched.empty() && TakeBytes(file).empty());
  CheckIoWithin<steps::kComparedRead>(caller);
  CloseFile(file);
  CheckIoWithin<steps::kComparedClosed>(caller);
  CloseFile(from);
  CheckIoWithin<steps::kRewrittenClosed>(caller);
  return firstPart;
}

// Whether the leftover holds any byte.
bool HoldsBytes(TextFile& leftover) {
  OpenExisting(leftover);
  CheckIo<steps::kListLeftoverOpened>();
  bool holds = !TakeBytes(leftover).empty();
  CheckIo<steps::kListLeftoverRead>();
  CloseFile(leftover);
  CheckIo<steps::kListLeftoverClosed>();
  return holds;
}

// The list that the node's first configuration record names, read from the
// configuration's complete copy.
std::string ListNameOf(int node, const Caller& caller) {
  RecordFile config = MakeRecordFile(ConfigRecordSource(node));
  OpenExisting(config, sizeof(OldConfigRecord));
  CheckIoWithin<steps::kListConfigOpened>(caller);
  OldConfigRecord record{};
  ReadRecords(config, BytesOf(record));  // the first record, even of a 1.5 file
  CheckIoWithin<steps::kListConfigRead>(caller);
  CloseFile(config);
  CheckIoWithin<steps::kListConfigClosed>(caller);
  return TextOf(record.hostDir) + "\\3rdparty.dat";
}

struct NamedList {
  std::string name;  // as its first node composes it
  std::string hostPath;
  std::vector<int> nodes;
};

// Every list of a node that pass 1 would rewrite, once whatever its spelling.
// A list whose directory is missing is none: no run can have written there.
std::vector<NamedList> NamedLists() {
  std::vector<NamedList> lists;
  for (int node = 0; node < kNodeCount; ++node) {
    if (!ListRewriteDue(node)) continue;
    std::string name = ListNameOf(node, steps::kWeigh);
    std::string hostPath = HostPathOf<steps::kListSought>(name);
    if (hostPath.empty()) continue;
    auto same = std::find_if(lists.begin(), lists.end(), [&](const NamedList& list) {
      return list.hostPath == hostPath || UpperCased(list.name) == UpperCased(name);
    });
    if (same == lists.end()) same = lists.insert(lists.end(), {name, hostPath, {}});
    same->nodes.push_back(node);
  }
  return lists;
}

// Whether the leftover is, in part or whole, the rewrite of `list` by one of
// the nodes that name it: read from it while it stood whole.
bool RewriteBegunBy(TextFile& temp, const NamedList& list) {
  if (!FileExists<steps::kListSought>(list.name)) return false;
  TextFile file = MakeTextFile(list.name);
  return std::any_of(list.nodes.begin(), list.nodes.end(), [&](int node) {
    const NodeLines lines = LinesOf(node);
    return IsFirstPartOfRewrite(temp, file, lines, steps::kWeighRewrite);
  });
}

}  // namespace

ListLeftover WeighListLeftover() {
  TextFile temp = MakeTextFile(kTempList);
  if (!HoldsBytes(temp)) return {};  // it holds nobody's data
  const std::vector<NamedList> lists = NamedLists();
  // Each list is read under its own lock, one at a time, as another game's
  // run may be rewriting it. A list gone from its name is one an earlier
  // version replaced on its way back (it had other names): cut to nothing, as
  // it were. One that
  // equals the leftover holds its data already.
  std::vector<const NamedList*> owners;
  for (const NamedList& list : lists) {
    LockListDirectory(list.name);
    CheckIo<steps::kListLocked>();
    if (!FileExists<steps::kListSought>(list.name) || CutShortOf(list.name, kTempList)) owners.push_back(&list);
  }
  ListLeftover weighed;
  if (!owners.empty()) {
    weighed.start =
        owners.size() == 1 ? ConversionStart::FromLeftover : ConversionStart::Undecidable;
    for (const NamedList* owner : owners) weighed.lists.push_back(owner->name);
  }
  // The list it completes may also be a first part, by chance, of another
  // list's rewrite that it is in truth.
  for (const NamedList& other : lists) {
    if (weighed.start != ConversionStart::FromLeftover) break;
    if (&other == owners.front()) continue;
    LockListDirectory(other.name);
    CheckIo<steps::kListLocked>();
    if (!RewriteBegunBy(temp, other)) continue;
    weighed.start = ConversionStart::Undecidable;
    weighed.lists.push_back(other.name);
  }
  if (weighed.start != ConversionStart::FromLeftover) {
    UnlockListDirectory();
    return weighed;
  }
  // The verdict on the list it completes is made under that list's lock,
  // which the write-back keeps: no other run rewrites the list in between.
  const NamedList& owner = *owners.front();
  LockListDirectory(owner.name);
  CheckIo<steps::kListLocked>();
  if (FileExists<steps::kListSought>(owner.name) && !CutShortOf(owner.name, kTempList)) return {};
  // Its bytes go into the list only where its owner could have put them
  // there itself: a game's user may leave one in the game's directory and
  // point the node at a list of root's.
  weighed.ownersMayWrite = OwnerCouldHaveWritten(kTempList, owner.name, weighed.owners);
  CheckIo<steps::kListLeftoverOwned>();
  return weighed;
}

std::string ListReplacementOf(std::string_view listName) {
  return std::string(listName.substr(0, listName.find_last_of("\\/") + 1)) + kListReplacement;
}

std::string LaunchLine(std::string_view programDir, int node) {
  return std::string(programDir) + "Quorvex /N* /E " + NodeText(node);
}

std::string CallLine(std::string_view programDir, int node) {
  return "Call " + std::string(programDir) + "Go-ZELQ.BAT * " + NodeText(node);
}

void RewriteCommandList(int node) {
  TextFile list = MakeTextFile(ListNameOf(node, steps::kRewrite));
  TextFile temp = MakeTextFile(kTempList);
  const NodeLines lines = LinesOf(node);
  CheckChangeable({list.name, ListReplacementOf(list.name), kTempList});
  CheckIo<steps::kListChangeable>();
  // Only the first rewrite can meet a leftover: each deletes its own.
  if (FileExists<steps::kTempListSought>(kTempList)) {
    const ListLeftover weighed = WeighListLeftover();
    if (weighed.start == ConversionStart::Undecidable || !weighed.ownersMayWrite) LeavePending(5);
    CheckIo<steps::kListLeftoverUndecided>();
    // A rewrite stopped on its way back is finished first, as it would have
    // been, under the lock its verdict was made under.
    if (weighed.start == ConversionStart::FromLeftover) {
      TextFile owner = MakeTextFile(weighed.lists.front());
      CheckChangeable({owner.name, ListReplacementOf(owner.name)});
      CheckIo<steps::kCompletedListChangeable>();
      WriteBack(temp, owner);
    }
  }
  // Other games' runs may share the list: from the first read to the write
  // back it is this run's alone.
  LockListDirectory(list.name);
  CheckIo<steps::kListLocked>();

  OpenExisting(list);
  CheckIo<steps::kListOpened>();
  CreateNew(temp, list);
  CheckIo<steps::kTempListCreated>();
  FileWriter writer{temp, steps::kRewrite};
  CopyRewritten(list, writer, &lines);
  CloseFile(temp);  // flushed to disk before the list's replacement is made from it
  CheckIo<steps::kTempListClosed>();
  CloseFile(list);
  CheckIo<steps::kListClosed>();
  WriteBack(temp, list);
  UnlockListDirectory();
}

}  // namespace zelq
