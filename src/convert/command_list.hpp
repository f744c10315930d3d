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

// A list is put in place whole: its rewrite is made beside it under this
// name in the list's directory and renamed over it. A file of this name that
// stands there is what a run stopped in between left: the list stood whole
// under its own name all the while, old or new, so the file is nobody's only
// copy. It is deleted before the list is next replaced, and read as nothing.
inline constexpr char kListReplacement[] = "NewList.Qvx";
// The replacement's name beside the list `listName`, spelt as the run spells it.
std::string ListReplacementOf(std::string_view listName);

// programDir is the upper-cased program directory with its trailing
// backslash. Both lines whole, however long.
std::string LaunchLine(std::string_view programDir, int node);
std::string CallLine(std::string_view programDir, int node);

// The list named by the node's first configuration record, rewritten through
// "NewParty.qvx" in the current directory and put back in place whole; every
// line is carried over whole, and what stands behind a Ctrl-Z as it is.
void RewriteCommandList(int node);

// A "NewParty.qvx" left in the current directory is nobody's only copy of
// what this version wrote back, for a list stands whole at every moment of
// its write-back; it can be the only complete copy of a list that an earlier
// version cut on its way back from it, or that was written back in place (its
// directory taking no new file). So a list that is a first part of it is
// still taken for one cut: one whose rewrite only added bytes at its end
// loses none by it. Before the first node's rewrite it is weighed against
// every list that the nodes' configurations name: FromOld where it completes
// none (nobody's only copy: cut); FromLeftover where it completes exactly
// one, `lists`, and no other list's rewrite explains it (written back first);
// otherwise Undecidable, with every list it may belong to. FromLeftover is
// decided, last, under the lock of the list's directory, which stays held for
// the write-back; it is written back only where its owner could have written
// that list itself (`ownersMayWrite`, with whose each is), otherwise the run
// stops with 5.
struct ListLeftover {
  ConversionStart start = ConversionStart::FromOld;
  std::vector<std::string> lists;
  bool ownersMayWrite = true;
  host::Owners owners;
};
ListLeftover WeighListLeftover();

}  // namespace zelq
