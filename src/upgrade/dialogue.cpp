#include "upgrade/dialogue.hpp"

#include <string_view>

#include "support/console.hpp"
#include "support/fileio.hpp"
#include "support/host/letter_case.hpp"
#include "support/paths.hpp"
#include "upgrade/passes.hpp"

namespace zelq {
namespace {

constexpr std::string_view kBanner1 =
    "  This program is going to attempt to update your ZELQ 1.0+ files";
constexpr std::string_view kBanner2 = "  to ZELQ 1.5 files.  Please make backups of all your files";
constexpr std::string_view kBanner3 = "  in case this program goes haywire.";
constexpr std::string_view kPrompt = "  Do you wish to update your files now?  [Y/N] ";
// "progam" as the released program has always shown it; operators know the
// line by its letters.
constexpr std::string_view kRefusal = "  Please run this progam again before running ZELQ 1.5";
constexpr std::string_view kHeading = "  Updating files now...";

}  // namespace

void RunUpgrade() {
  StartProgram();
  StartConsole();
  ClearScreen();
  WriteLine();
  CheckIo();
  WriteLine(kBanner1);
  CheckIo();
  WriteLine(kBanner2);
  CheckIo();
  WriteLine(kBanner3);
  CheckIo();
  WriteLine();
  CheckIo();
  WriteText(kPrompt);
  CheckIo();

  // A scan code or a character from 0x80 up is no letter: it stays as it is.
  char answer = 0;
  do {
    answer = host::UpperLetter(static_cast<char>(ReadKeyChar()));
  } while (answer != 'Y' && answer != 'N');

  if (answer == 'N') {
    WriteLine();
    CheckIo();
    WriteLine(kRefusal);
    CheckIo();
    WriteLine();
    CheckIo();
    EndProgram(0);
  }
  ClearScreen();
  WriteLine();
  CheckIo();
  WriteLine();
  CheckIo();
  WriteText(kHeading);
  CheckIo();
  // Two copies on one tree, or on one program directory, would cut each
  // other's files: the second stops here, before it has touched any.
  LockRun(ProgramDir());
  CheckIo();
  RunPasses();
  EndProgram(0);
}

}  // namespace zelq
