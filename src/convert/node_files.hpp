// The nodes and the names of their files, each spelled once as the program
// asks for it: the passes, the converters, the leftover rules and zelq-check
// take them here, and the tests that have each pass visit a node.
#pragma once

#include <string>
#include <string_view>

namespace zelq {

// Node numbers run from 0 to kNodeCount - 1.
inline constexpr int kNodeCount = 256;

// "Quor<n>" under `base`, a directory ending in "\" or empty for the current one.
std::string NodeDirUnder(std::string_view base, int node);

// Relative: "QUOR<n>\Players.Qvx" (1.0), "QUOR<n>\NewPlay.Qvx" (the
// converter's temporary file), "QUOR<n>\Player.Qvx" (1.5).
std::string PlayerOldFile(int node);
std::string PlayerTempFile(int node);
std::string PlayerNewFile(int node);

// Under `base`: "Quor<n>\Quorvex.Cfg", converted in place, and its temporary
// file "Quor<n>\NewCfg.Qvx".
std::string ConfigFileUnder(std::string_view base, int node);
std::string ConfigTempFileUnder(std::string_view base, int node);
// Where the configuration converter works: the program directory, in capitals.
std::string ConfigBase();

// "Quor<n>\Quorvex.cfg", relative: the name whose presence has passes 1 and 3
// visit the node.
std::string ConfigTrigger(int node);

// Whether pass 1, 2 or 3 visits the node: the file that its converter starts
// from stands, or a leftover temporary file that may hold the node's data
// alone stands where that converter reads it, so that no run ends while a
// node's data stand only there. Pass 1 reads the configuration relative to
// the current directory, pass 3 converts it under ConfigBase().
bool ListRewriteDue(int node);
bool PlayerConversionDue(int node);
bool ConfigConversionDue(int node);

}  // namespace zelq
