// Runs one converter for one node, as a pass of the program calls it, for
// tests that need the program's own location (the configuration converter
// names its files under it, and the launch line holds it) or that watch its
// system calls.
//   convert-node list|player|config NODE
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "convert/command_list.hpp"
#include "convert/config.hpp"
#include "convert/player.hpp"
#include "support/fileio.hpp"
#include "support/host/host.hpp"
#include "support/host/process.hpp"

int main(int argc, char** argv) {
  zelq::host::Use(zelq::host::SystemHost());
  zelq::host::NoteInvocation(argv[0]);
  if (argc != 3) {
    std::fputs("usage: convert-node list|player|config NODE\n", stderr);
    return 2;
  }
  std::string_view converter = argv[1];
  int node = std::atoi(argv[2]);
  zelq::StartProgram();
  if (converter == "list") {
    zelq::RewriteCommandList(node);
  } else if (converter == "player") {
    zelq::ConvertPlayerFile(node);
  } else if (converter == "config") {
    zelq::ConvertConfigFile(node);
  } else {
    std::fputs("convert-node: no such converter\n", stderr);
    return 2;
  }
  zelq::EndProgram(0);
}
