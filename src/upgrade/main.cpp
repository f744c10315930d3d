#include <cstdio>
#include <string_view>

#include "support/host/host.hpp"
#include "support/host/process.hpp"
#include "upgrade/dialogue.hpp"

namespace {

constexpr std::string_view kUsage = R"(usage: ./zelq-upgrade

Upgrades the ZELQ game tree in the current directory from the 1.0 data
layouts to those of 1.5, once and in place, after asking Y or N. It converts
the configuration files below its own directory: copy it into the game
directory and run it from there. Run zelq-check there first.

It takes no arguments. Only as the one argument, --help (or -h, or /?)
prints this text and --version the version; any other argument, or more
than one, is a usage error (status 2) and touches nothing.
)";

int Print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

// The upgrade reads no arguments; --help and --version alone are the habit of
// every installed program, and answering them touches nothing. An argument
// else means the operator expected an option: answered with the upgrade
// itself, a stray Y would change the tree for good.
int main(int argc, char** argv) {
  zelq::host::Use(zelq::host::SystemHost());
  zelq::host::NoteInvocation(argv[0]);
  if (argc <= 1) zelq::RunUpgrade();
  const std::string_view argument = argv[1];
  if (argc == 2 && (argument == "--help" || argument == "-h" || argument == "/?"))
    return Print(kUsage);
  if (argc == 2 && argument == "--version") return Print("zelq-upgrade " ZELQ_VERSION "\n");
  std::fputs("zelq-upgrade: takes no arguments but --help or --version, alone (try --help)\n",
             stderr);
  return 2;
}
