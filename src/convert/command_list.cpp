#include "convert/command_list.hpp"

#include "convert/records.hpp"
#include "support/fileio.hpp"
#include "support/paths.hpp"

namespace zelq {
namespace {

// Carries one line over with its every byte, however long. Only a line that
// fits in one piece can equal the launch line; with no launch line given,
// nothing is replaced. `piece` is the caller's, kept from line to line so that
// no line costs an allocation.
void CarryLine(TextFile& from, TextFile& to, const std::string* launch,
               const std::string* call, std::string& piece) {
  bool ended = ReadLinePiece(from, piece);
  CheckIo();
  if (ended && launch != nullptr && piece == *launch) piece = *call;
  while (!ended) {
    WriteText(to, piece);
    CheckIo();
    ended = ReadLinePiece(from, piece);
    CheckIo();
  }
  WriteLine(to, piece);
  CheckIo();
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
  TextFile temp = MakeTextFile("NewParty.qvx");
  OpenExisting(list);
  CheckIo();
  CreateNew(temp);
  CheckIo();
  std::string programDir = UpperCased(ProgramDir());
  std::string launch = LaunchLine(programDir, node);
  std::string call = CallLine(programDir, node);
  std::string piece;
  for (;;) {
    bool done = AtEnd(list);
    CheckIo();
    if (done) break;
    CarryLine(list, temp, &launch, &call, piece);
  }
  CloseFile(temp);  // flushed to disk before the list is cut
  CheckIo();
  CloseFile(list);
  CheckIo();

  OpenExisting(temp);
  CheckIo();
  CreateNew(list);
  CheckIo();
  for (;;) {
    bool done = AtEnd(temp);
    CheckIo();
    if (done) break;
    CarryLine(temp, list, nullptr, nullptr, piece);
  }
  CloseFile(temp);
  CheckIo();
  CloseFile(list);
  CheckIo();
  DeleteIfPresent("NewParty.qvx");
}

}  // namespace zelq
