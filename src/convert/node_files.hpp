// The names of a node's files, each spelled once as the program asks for it:
// the passes, the converters, the leftover rules and zelq-check take them here.
#pragma once

#include <string>
#include <string_view>

namespace zelq {

// Relative: "QUOR<n>\Players.Qvx" (1.0), "QUOR<n>\NewPlay.Qvx" (the
// converter's temporary file), "QUOR<n>\Player.Qvx" (1.5).
std::string PlayerOldFile(int node);
std::string PlayerTempFile(int node);
std::string PlayerNewFile(int node);

// Under `base`, a directory ending in "\" or empty for the current one:
// "Quor<n>\Quorvex.Cfg", converted in place, and its temporary file
// "Quor<n>\NewCfg.Qvx".
std::string ConfigFileUnder(std::string_view base, int node);
std::string ConfigTempFileUnder(std::string_view base, int node);

// "Quor<n>\Quorvex.cfg", relative: the name whose presence has passes 1 and 3
// visit the node.
std::string ConfigTrigger(int node);

}  // namespace zelq
