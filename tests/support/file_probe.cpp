// Runs file operations named on its command line, for tests that need the
// program's own location (drives) or watch its system calls.
//   programdir | exists NAME | create NAME TEXT | create-from NAME MODEL |
//   read NAME | erase NAME
#include <cstdio>
#include <cstring>
#include <string>

#include "support/fileio.hpp"
#include "support/host/host.hpp"
#include "support/host/process.hpp"
#include "support/paths.hpp"

using namespace zelq;

namespace {

constexpr Step kProbed{"the probe,", "runs", "the operation named"};

void Say(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  // Flushed at once, so that a result is out even if a later operation stops the program.
  std::fflush(stdout);
}

}  // namespace

// Operations run from left to right in one process, so what one learns of a directory is still
// held when the next runs. A failed check ends the run with its code as the exit status: an EIO on
// the first read of a file gives 161.
int main(int argc, char** argv) {
  zelq::host::Use(zelq::host::SystemHost());
  zelq::host::NoteInvocation(argv[0]);
  StartProgram();
  for (int i = 1; i < argc; ++i) {
    std::string op = argv[i];
    if (op == "programdir") {
      Say(ProgramDir());
    } else if (op == "exists" && i + 1 < argc) {
      // Each operand is taken with ++i, so the loop goes on at the next operation; one short of
      // operands, such as a last "create a.txt", falls through to the final branch.
      Say(FileExists<kProbed>(argv[++i]) ? "1" : "0");
    } else if (op == "create" && i + 2 < argc) {
      TextFile file = MakeTextFile(argv[++i]);
      CreateNew(file);
      CheckIo<kProbed>();
      WriteText(file, argv[++i]);
      CheckIo<kProbed>();
      CloseFile(file);
      CheckIo<kProbed>();
      Say("ok");
    } else if (op == "create-from" && i + 2 < argc) {
      // The declarators are evaluated in order, so NAME is taken before MODEL.
      TextFile file = MakeTextFile(argv[++i]), model = MakeTextFile(argv[++i]);
      OpenExisting(model);
      CheckIo<kProbed>();
      CreateNew(file, model);
      CheckIo<kProbed>();
      CloseFile(file);
      CloseFile(model);
      CheckIo<kProbed>();
      Say("ok");
    } else if (op == "read" && i + 1 < argc) {
      TextFile file = MakeTextFile(argv[++i]);
      OpenExisting(file);
      CheckIo<kProbed>();
      std::string text, piece;
      while (!AtEnd(file)) {
        ReadLinePiece(file, piece);
        CheckIo<kProbed>();
        text += piece;
      }
      CloseFile(file);
      CheckIo<kProbed>();
      Say(text);
    } else if (op == "erase" && i + 1 < argc) {
      RecordFile file = MakeRecordFile(argv[++i]);
      EraseFile(file);
      CheckIo<kProbed>();
      Say("ok");
    } else {
      std::fprintf(stderr, "file-probe: bad operation %s\n", op.c_str());
      // A missing file also ends with 2; the line on stderr tells the two apart. Operations ahead
      // of the bad one have already been carried out.
      return 2;
    }
  }
  EndProgram(0);
}
