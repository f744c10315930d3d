#include "convert/node_files.hpp"

#include "convert/steps.hpp"
#include "support/paths.hpp"

namespace zelq {
namespace {

// In capitals, as the player converter has always spelt it.
std::string PlayerDir(int node) { return UpperCased(NodeDirUnder("", node)) + "\\"; }
std::string ConfigDir(std::string_view base, int node) { return NodeDirUnder(base, node) + "\\"; }

}  // namespace

std::string NodeDirUnder(std::string_view base, int node) {
  return std::string(base) + "Quor" + NodeText(node);
}

std::string PlayerOldFile(int node) { return PlayerDir(node) + "Players.Qvx"; }
std::string PlayerTempFile(int node) { return PlayerDir(node) + "NewPlay.Qvx"; }
std::string PlayerNewFile(int node) { return PlayerDir(node) + "Player.Qvx"; }

std::string ConfigFileUnder(std::string_view base, int node) {
  return ConfigDir(base, node) + "Quorvex.Cfg";
}
std::string ConfigTempFileUnder(std::string_view base, int node) {
  return ConfigDir(base, node) + "NewCfg.Qvx";
}
std::string ConfigBase() { return UpperCased(ProgramDir()); }

// Differs from ConfigFileUnder's name in the case of its extension.
std::string ConfigTrigger(int node) { return ConfigDir("", node) + "Quorvex.cfg"; }

bool ListRewriteDue(int node) {
  return FileExists<steps::kTriggerSought>(ConfigTrigger(node)) ||
         FileExists<steps::kConfigLeftoverLooked>(ConfigTempFileUnder("", node));
}
// The 1.0 player file, the one the converter reads: asking for the 1.5 name
// would skip every unconverted node and stop at every converted one.
bool PlayerConversionDue(int node) {
  return FileExists<steps::kTriggerSought>(PlayerOldFile(node)) ||
         FileExists<steps::kPlayerLeftoverLooked>(PlayerTempFile(node));
}
bool ConfigConversionDue(int node) {
  return FileExists<steps::kTriggerSought>(ConfigTrigger(node)) ||
         FileExists<steps::kConfigLeftoverLooked>(ConfigTempFileUnder(ConfigBase(), node));
}

}  // namespace zelq
