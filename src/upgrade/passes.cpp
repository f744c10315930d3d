#include "upgrade/passes.hpp"

#include <array>
#include <string>
#include <string_view>

#include "convert/command_list.hpp"
#include "convert/config.hpp"
#include "convert/node_files.hpp"
#include "convert/player.hpp"
#include "support/console.hpp"
#include "support/fileio.hpp"
#include "support/paths.hpp"

namespace zelq {
namespace {

struct Pass {
  std::array<char, 4> frames;  // code page 437
  std::string (*trigger)(int node);
  std::string (*leftover)(int node);  // a temporary file that may hold the node's data alone
  void (*convert)(int node);
};

std::string ConfigLeftover(int node) { return ConfigTempFileUnder("", node); }

// Pass 2 looks for the 1.0 player file, the one its converter reads: asking
// for the 1.5 name would skip every unconverted node and stop at every
// converted one. Passes 2 and 3 see a leftover temporary file too, so that a
// run never ends while a node's data stand only there.
constexpr std::array<Pass, 3> kPasses{{
    {{'\xB0', '\xB1', '\xB2', '\xB1'}, ConfigTrigger, nullptr, RewriteCommandList},
    {{'\xB3', '/', '\xC4', '\\'}, PlayerOldFile, PlayerTempFile, ConvertPlayerFile},
    {{'\xB0', '\xB1', '\xB2', '\xB1'}, ConfigTrigger, ConfigLeftover, ConvertConfigFile},
}};

bool Triggers(const Pass& pass, int node) {
  if (FileExists(pass.trigger(node))) return true;
  return pass.leftover != nullptr && FileExists(pass.leftover(node));
}

// Frame n mod 4 of the pass at column 26 of row 3.
void ShowSpinner(const Pass& pass, int n) {
  MoveCursor(26, 3);
  WriteText(std::string_view(&pass.frames[static_cast<std::size_t>(n % 4)], 1));
  CheckIo();
}

PassPosition position;

}  // namespace

PassPosition CurrentPosition() { return position; }

void RunPasses() {
  position = {};
  for (const Pass& pass : kPasses) {
    ++position.pass;
    for (int node = 0; node <= 255; ++node) {
      position.node = node;
      ShowSpinner(pass, node);
      if (Triggers(pass, node)) pass.convert(node);
    }
  }
  WriteLine();
  CheckIo();
  WriteLine("All done!");
  CheckIo();
  WriteLine();
  CheckIo();
}

}  // namespace zelq
