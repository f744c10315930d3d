#include "convert/command_list.hpp"

#include <algorithm>
#include <cstring>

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
    if (candidate && matched + piece.size() <= lines->launch.size() &&
        lines->launch.compare(matched, piece.size(), piece) == 0) {
      matched += piece.size();
    } else {
      if (candidate) Put(out, std::string_view(lines->launch).substr(0, matched));
      candidate = false;
      Put(out, piece);
    }
    if (ended) break;
  }
  if (candidate) {
    Put(out, matched == lines->launch.size() ? std::string_view(lines->call)
                                             : std::string_view(lines->launch).substr(0, matched));
  }
  Put(out, "\r\n");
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

}  // namespace

std::string LaunchLine(std::string_view programDir, int node) {
  return std::string(programDir) + "Quorvex /N* /E " + NodeText(node);
}

std::string CallLine(std::string_view programDir, int node) {
  return "Call " + std::string(programDir) + "Go-ZELQ.BAT * " + NodeText(node);
}

void RewriteCommandList(int node) {
  RecordFile config = MakeRecordFile("Quor" + NodeText(node) + "\\Quorvex.cfg");
  OpenExisting(config, sizeof(OldConfigRecord));
  CheckIo();
  OldConfigRecord record{};
  ReadRecord(config, BytesOf(record));  // the first record, even of a 1.5 file
  CheckIo();
  CloseFile(config);
  CheckIo();

  TextFile list = MakeTextFile(TextOf(record.hostDir) + "\\3rdparty.dat");
  TextFile temp = MakeTextFile(kTempList);
  const NodeLines lines = LinesOf(node);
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
