#include "upgrade/passes.hpp"

#include <array>
#include <string_view>

#include "convert/command_list.hpp"
#include "convert/config.hpp"
#include "convert/node_files.hpp"
#include "convert/player.hpp"
#include "support/console.hpp"
#include "support/fileio.hpp"
#include "support/paths.hpp"
#include "upgrade/steps.hpp"
namespace zelq {
namespace {

struct Pass {
  std::array<char, 4> frames;  // code page 437
  bool (*due)(int node);
  void (*convert)(int node);
};

constexpr std::array<Pass, 3> kPasses{{
    {{'\xB0', '\xB1', '\xB2', '\xB1'}, ListRewriteDue, RewriteCommandList},
    {{'\xB3', '/', '\xC4', '\\'}, PlayerConversionDue, ConvertPlayerFile},
    {{'\xB0', '\xB1', '\xB2', '\xB1'}, ConfigConversionDue, ConvertConfigFile},
}};

// Frame n mod 4 of the pass at column 26 of row 3.
void ShowSpinner(const Pass& pass, int n) {
  MoveCursor(26, 3);
  WriteText(std::string_view(&pass.frames[static_cast<std::size_t>(n % 4)], 1));
  CheckIo<steps::kSpinnerShown>();
}

// Run by its installed path in a game directory, the program would convert
// the player files here and look for the configurations beside itself, and
// stop in pass 3 with the tree half upgraded: where its own directory holds
// none of the node directories that the current one holds, it stops first.
void StopUnlessBesideTheGame() {
  bool onlyHere = false;
  for (int node = 0; node < kNodeCount; ++node) {
    if (!DirectoryExists<steps::kNodeDirectoriesSought>(NodeDirUnder("", node))) continue;
    if (DirectoryExists<steps::kNodeDirectoriesSought>(NodeDirUnder(ConfigBase(), node))) return;
    onlyHere = true;
  }
  if (onlyHere) LeavePending(3);
  CheckIo<steps::kAwayFromTheGame>();
}

PassPosition position;

}  // namespace

PassPosition CurrentPosition() { return position; }

void RunPasses() {
  position = {};
  StopUnlessBesideTheGame();
  for (const Pass& pass : kPasses) {
    ++position.pass;
    for (int node = 0; node < kNodeCount; ++node) {
      position.node = node;
      ShowSpinner(pass, node);
      if (pass.due(node)) pass.convert(node);
    }
  }
  WriteLine();
  CheckIo<steps::kEndShown>();
  WriteLine("All done!");
  CheckIo<steps::kEndShown>();
  WriteLine();
  CheckIo<steps::kEndShown>();
}

}  // namespace zelq
