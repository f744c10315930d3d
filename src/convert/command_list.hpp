// The host's command list "3rdparty.dat": a node's launch line becomes a call
// of the 1.5 batch file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/leftovers.hpp"
#include "support/host/files.hpp"

namespace zelq {

// The rewrite's temporary file, in the current directory.
inline constexpr char kTempList[] = "NewParty.qvx";

// programDir is the upper-cased program directory with its trailing
// backslash. Both lines whole, however long.
std::string LaunchLine(std::string_view programDir, int node);
std::string CallLine(std::string_view programDir, int node);

// The list named by the node's first configuration record, rewritten through
// "NewParty.qvx" in the current directory; every line is carried over whole,
// and what stands behind a Ctrl-Z as it is.
void RewriteCommandList(int node);

// A "NewParty.qvx" left in the current directory can be the only complete
// copy only of a list cut on its way back from it. Before the first node's
// rewrite it is weighed against every list that the nodes' configurations
// name: FromOld where it completes none (nobody's only copy: cut);
// FromLeftover where it completes exactly one, `lists`, and no other list's
// rewrite explains it (written back first); otherwise Undecidable, with every
// list it may belong to. FromLeftover is decided, last, under the lock of
// the list's directory, which stays held for the write-back; it is written
// back only where its owner could have written that list itself
// (`ownersMayWrite`, with whose each is), otherwise the run stops with 5.
struct ListLeftover {
  ConversionStart start = ConversionStart::FromOld;
  std::vector<std::string> lists;
  bool ownersMayWrite = true;
  host::Owners owners;
};
ListLeftover WeighListLeftover();

}  // namespace zelq
