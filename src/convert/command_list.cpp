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
// file, to learn whether that file begins the text. `step` tells the checks of
// the loops apart, which serve both.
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
    out.differs = std::memcmp(text.data(), out.ahead.data(), length) != 0;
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

Start ListStart(TextFile& list, TextFile& temp, const NodeLines& lines) {
  // The list cut on its way back from the leftover is a prefix of it. An empty
  // list would be one too, and could as well have been empty before: that
  // alone proves nothing.
  if (HoldsBytes(list) && Begins(list, temp, nullptr, "list begins leftover"))
    return Start::FromLeftover;
  // Read into the leftover while the list stood whole.
  if (Begins(temp, list, &lines, "leftover begins rewrite")) return Start::FromOld;
  return Start::Undecidable;
}

}  // namespace

std::string LaunchLine(std::string_view programDir, int node) {
  return std::string(programDir) + "Quorvex /N* /E " + NodeText(node);
}

std::string CallLine(std::string_view programDir, int node) {
  return "Call " + std::string(programDir) + "Go-ZELQ.BAT * " + NodeText(node);
}

Start ListStart(std::string_view listName, int node) {
  TextFile list = MakeTextFile(std::string(listName));
  TextFile temp = MakeTextFile(kTempList);
  return ListStart(list, temp, LinesOf(node));
}

void RewriteCommandList(int node) {
  RecordFile config = MakeRecordFile(ConfigRecordSource(node));
  OpenExisting(config, sizeof(OldConfigRecord));
  CheckIo();
  OldConfigRecord record{};
  ReadRecord(config, BytesOf(record));  // the first record, even of a 1.5 file
  CheckIo();
  CloseFile(config);
  CheckIo();

  TextFile list = MakeTextFile(TextOf(record.hostDir) + "\\3rdparty.dat");
  // Other games' runs may share the list: from the first read to the write
  // back it is this run's alone.
  LockListDirectory(list.name);
  CheckIo();
  TextFile temp = MakeTextFile(kTempList);
  const NodeLines lines = LinesOf(node);
  if (FileExists(kTempList)) {
    Start start = ListStart(list, temp, lines);
    if (start == Start::Undecidable) LeavePending(5);
    CheckIo();
    // Another node's rewrite of this list stopped on its way back: it is
    // finished first, then this node's goes as ever.
    if (start == Start::FromLeftover) WriteBack(temp, list);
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
  UnlockListDirectory();
}

}  // namespace zelq
