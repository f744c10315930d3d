#include "convert/command_list.hpp"

#include <algorithm>
#include <cstring>

#include "convert/leftovers.hpp"
#include "convert/records.hpp"
#include "support/fileio.hpp"
#include "support/paths.hpp"

namespace zelq {
namespace {

constexpr char kTempList[] = "NewParty.qvx";

struct NodeLines {
  std::string launch, call;
};

NodeLines LinesOf(int node) {
  std::string programDir = UpperCased(ProgramDir());
  return {LaunchLine(programDir, node), CallLine(programDir, node)};
}

// Where carried text goes: into a file, or compared with the bytes of another
// file, to learn whether that file begins the text, as the disk may have kept
// it. `step` tells the checks of the loops apart, which serve both.
struct Output {
  const char* step;
  TextFile* file = nullptr;
  TextFile* compared = nullptr;
  std::span<const std::byte> ahead{};  // of `compared`, not yet matched
  bool differs = false;
  bool passed = false;  // `compared` ended first: it begins the text
};

// Once it is, nothing more need be carried.
bool Settled(const Output& out) { return out.differs || out.passed; }

std::string_view AsText(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void Put(Output& out, std::string_view text) {
  if (out.file != nullptr) {
    WriteText(*out.file, text);
    CheckIoWithin(out.step);
    return;
  }
  while (!text.empty() && !Settled(out)) {
    if (out.ahead.empty()) {
      out.ahead = TakeBytes(*out.compared);
      CheckIoWithin(out.step);
      out.passed = out.ahead.empty();
      if (out.passed) return;
    }
    std::size_t length = std::min(text.size(), out.ahead.size());
    out.differs = !KeptAsWritten(out.ahead.first(length), std::as_bytes(std::span(text)).first(length));
    text.remove_prefix(length);
    out.ahead = out.ahead.subspan(length);
  }
}

// Carries one line over with its every byte, however long, and compares it
// whole with the launch line (when `lines` is given), a piece at a time. What
// it matched of the launch line is held back until the line proves to differ,
// so that no line is held whole. `piece` is the caller's, kept from line to
// line so that no line costs an allocation.
void CarryLine(TextFile& from, Output& out, const NodeLines* lines, std::string& piece) {
  bool candidate = lines != nullptr;
  std::size_t matched = 0;
  for (;;) {
    bool ended = ReadLinePiece(from, piece);
    CheckIoWithin(out.step);
    // Lengths first, as most lines differ in length: the last piece must end
    // where the launch line ends.
    std::size_t reach = matched + piece.size();
    if (candidate && (ended ? reach == lines->launch.size() : reach <= lines->launch.size()) &&
        lines->launch.compare(matched, piece.size(), piece) == 0) {
      matched = reach;
    } else {
      if (candidate && matched > 0) Put(out, std::string_view(lines->launch).substr(0, matched));
      candidate = false;
      if (ended) piece += "\r\n";  // a line's last piece goes with its line end
      Put(out, piece);
    }
    if (ended) break;
  }
  if (candidate) {  // it was the launch line, whole
    Put(out, lines->call);
    Put(out, "\r\n");
  }
}

// The text of `from` line by line, launch lines replaced when `lines` is
// given; then a Ctrl-Z and every byte behind it as they stand: DOS readers see
// the text end there as before, and nothing of the operator's is dropped.
void Carry(TextFile& from, Output& out, const NodeLines* lines) {
  std::string piece;
  for (;;) {
    bool done = AtEnd(from);
    CheckIoWithin(out.step);
    if (done || Settled(out)) break;
    CarryLine(from, out, lines, piece);
  }
  while (!Settled(out)) {
    std::span<const std::byte> bytes = TakeBytes(from);
    CheckIoWithin(out.step);
    if (bytes.empty()) break;
    Put(out, AsText(bytes));
  }
}

// The last steps: the complete temporary file copied back into the list,
// which takes the owner and mode that the temporary file took from it, and
// deleted.
void WriteBack(TextFile& temp, TextFile& list) {
  OpenExisting(temp);
  CheckIo();
  CreateNew(list, temp);
  CheckIo();
  Output out{"write back", &list};
  Carry(temp, out, nullptr);
  CloseFile(temp);
  CheckIo();
  CloseFile(list);
  CheckIo();
  DeleteIfPresent(kTempList);
}

// Whether the file `compared` begins the text carried from `from`: both are
// opened, read side by side and closed.
bool Begins(TextFile& compared, TextFile& from, const NodeLines* lines, const char* step) {
  OpenExisting(from);
  CheckIoWithin(step);
  OpenExisting(compared);
  CheckIoWithin(step);
  Output out{step, nullptr, &compared};
  Carry(from, out, lines);
  bool begins = out.passed || (!out.differs && out.ahead.empty() && TakeBytes(compared).empty());
  CheckIoWithin(step);
  CloseFile(compared);
  CheckIoWithin(step);
  CloseFile(from);
  CheckIoWithin(step);
  return begins;
}

// Whether the list holds any byte.
bool HoldsBytes(TextFile& list) {
  OpenExisting(list);
  CheckIo();
  bool holds = !TakeBytes(list).empty();
  CheckIo();
  CloseFile(list);
  CheckIo();
  return holds;
}

// The list that the node's first configuration record names, read from the
// configuration's complete copy.
std::string ListNameOf(int node, const char* step) {
  RecordFile config = MakeRecordFile(ConfigRecordSource(node));
  OpenExisting(config, sizeof(OldConfigRecord));
  CheckIoWithin(step);
  OldConfigRecord record{};
  ReadRecord(config, BytesOf(record));  // the first record, even of a 1.5 file
  CheckIoWithin(step);
  CloseFile(config);
  CheckIoWithin(step);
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
  for (int node = 0; node <= 255; ++node) {
    if (!FileExists(ConfigTriggerOf(node))) continue;
    std::string name = ListNameOf(node, "weigh");
    std::string hostPath = HostPathOf(name);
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
  if (!FileExists(list.name)) return false;
  TextFile file = MakeTextFile(list.name);
  return std::any_of(list.nodes.begin(), list.nodes.end(), [&](int node) {
    const NodeLines lines = LinesOf(node);
    return Begins(temp, file, &lines, "weigh rewrite");
  });
}

}  // namespace

ListLeftover WeighListLeftover() {
  TextFile temp = MakeTextFile(kTempList);
  if (!HoldsBytes(temp)) return {};  // it holds nobody's data
  const std::vector<NamedList> lists = NamedLists();
  // A list gone from its name is one replaced on its way back (it had other
  // names): cut to nothing, as it were. One that equals the leftover holds
  // its data already.
  std::vector<const NamedList*> owners;
  for (const NamedList& list : lists) {
    if (!FileExists(list.name) || CutShortOf(list.name, kTempList)) owners.push_back(&list);
  }
  ListLeftover weighed;
  if (owners.empty()) return weighed;
  weighed.start = owners.size() == 1 ? Start::FromLeftover : Start::Undecidable;
  for (const NamedList* owner : owners) weighed.lists.push_back(owner->name);
  if (owners.size() > 1) return weighed;
  // The list it completes may also be a prefix, by chance, of another list's
  // rewrite that it is in truth.
  for (const NamedList& other : lists) {
    if (&other == owners.front() || !RewriteBegunBy(temp, other)) continue;
    weighed.start = Start::Undecidable;
    weighed.lists.push_back(other.name);
  }
  return weighed;
}

std::string LaunchLine(std::string_view programDir, int node) {
  return std::string(programDir) + "Quorvex /N* /E " + NodeText(node);
}

std::string CallLine(std::string_view programDir, int node) {
  return "Call " + std::string(programDir) + "Go-ZELQ.BAT * " + NodeText(node);
}

void RewriteCommandList(int node) {
  TextFile list = MakeTextFile(ListNameOf(node, "rewrite"));
  TextFile temp = MakeTextFile(kTempList);
  const NodeLines lines = LinesOf(node);
  // Only the first rewrite can meet a leftover: each deletes its own.
  if (FileExists(kTempList)) {
    const ListLeftover weighed = WeighListLeftover();
    if (weighed.start == Start::Undecidable) LeavePending(5);
    CheckIo();
    // A rewrite stopped on its way back is finished first, as it would have been.
    if (weighed.start == Start::FromLeftover) {
      TextFile owner = MakeTextFile(weighed.lists.front());
      WriteBack(temp, owner);
    }
  }

  OpenExisting(list);
  CheckIo();
  CreateNew(temp, list);
  CheckIo();
  Output out{"rewrite", &temp};
  Carry(list, out, &lines);
  CloseFile(temp);  // flushed to disk before the list is cut
  CheckIo();
  CloseFile(list);
  CheckIo();
  WriteBack(temp, list);
}

}  // namespace zelq
