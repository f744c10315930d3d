#include "upgrade/dialogue.hpp"

#include <string_view>

#include "support/console.hpp"
#include "support/fileio.hpp"
#include "support/host/letter_case.hpp"
#include "support/paths.hpp"
#include "upgrade/passes.hpp"
#include "upgrade/steps.hpp"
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
  CheckIo<steps::kStartShown>();
  WriteLine(kBanner1);
  CheckIo<steps::kStartShown>();
  WriteLine(kBanner2);
  CheckIo<steps::kStartShown>();
  WriteLine(kBanner3);
  CheckIo<steps::kStartShown>();
  WriteLine();
  CheckIo<steps::kStartShown>();
  WriteText(kPrompt);
  CheckIo<steps::kStartShown>();

  // A scan code or a character from 0x80 up is no letter: it stays as it is.
  char answer = 0;
  do {
    answer = host::UpperLetter(static_cast<char>(ReadKeyChar()));
  } while (answer != 'Y' && answer != 'N');

  if (answer == 'N') {
    WriteLine();
    CheckIo<steps::kStartShown>();
    WriteLine(kRefusal);
    CheckIo<steps::kStartShown>();
    WriteLine();
    CheckIo<steps::kStartShown>();
    EndProgram(0);
  }
  ClearScreen();
  WriteLine();
  CheckIo<steps::kStartShown>();
  WriteLine();
  CheckIo<steps::kStartShown>();
  WriteText(kHeading);
  CheckIo<steps::kStartShown>();
  // Two copies on one tree, or on one program directory, would cut each
  // other's files: the second stops here, before it has touched any.
  LockRun(ProgramDir());
  CheckIo<steps::kRunLocked>();
  RunPasses();
  EndProgram(0);
}

}  // namespace zelq
