// What a converter finds of an earlier run that stopped on its way, and where
// it starts therefore. A temporary file is never cut while it may hold the
// only complete copy: the stages tell when it does. The old file is deleted
// only once the temporary file is complete and flushed; the final file, or
// the list, is written back from the temporary file byte for byte, so one cut
// on its way is a prefix of it.
//
// One rule for the upgrade and for zelq-check, which calls these to foresee
// what the upgrade will do. They read, never write, and stop the program on a
// failed file operation as the upgrade does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelq {

enum class Start {
  FromOld,       // the data stand whole in the old file: a leftover is cut and refilled
  FromLeftover,  // the leftover temporary file is the complete copy: written back first
  Undecidable,   // either may hold the only copy: stop with 5 before changing anything
};

// dir: "QUOR<n>". A leftover "NewPlay.Qvx" beside no "Players.Qvx" is
// complete when it holds whole 1.5 records, otherwise undecidable.
Start PlayerStart(std::string_view dir);

// dir: the program directory's "Quor<n>\". A leftover "NewCfg.Qvx" that
// holds whole 1.5 records is complete when "Quorvex.Cfg" is gone or is a
// prefix of it. Beside no "Quorvex.Cfg" and holding a part of a record, or
// beside a configuration in the 1.5 layout that does not begin it, it is
// undecidable.
Start ConfigStart(std::string_view dir);

// A configuration already converted: its size fits the 1.5 layout and not
// the 1.0 one (no 1.0 file can have it: its read would stop with 100). Sizes
// that fit both are taken for 1.0.
bool InNewLayoutOnly(std::uint64_t size);

// The node's configuration file that pass 1 reads its first record from: the
// leftover "NewCfg.Qvx" where "Quorvex.cfg" is a prefix of it (cut on its way
// back, perhaps to nothing), otherwise "Quorvex.cfg"; names relative.
std::string ConfigRecordSource(int node);

// With "NewParty.qvx" left in the current directory, for the rewrite of the
// node's list: complete where the list holds bytes and is a prefix of it;
// partial where it is a prefix of the list as this node's rewrite makes it;
// otherwise undecidable (it may hold another list, cut on its way back).
Start ListStart(std::string_view listName, int node);

}  // namespace zelq
