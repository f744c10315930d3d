/*
 * Joins the backslash-separated paths of a node's player and config files as plain strings,
 * touching no disk.
 */
#include "convert/node_files.hpp"

#include "support/paths.hpp"

namespace zelq {
namespace {

std::string PlayerDir(int node) { return "QUOR" + NodeText(node) + "\\"; }
// The base is joined as it stands: one without its closing "\" would run into "Quor".
std::string ConfigDir(std::string_view base, int node) {
  return std::string(base) + "Quor" + NodeText(node) + "\\";
}

}  // namespace

std::string PlayerOldFile(int node) { return PlayerDir(node) + "Players.Qvx"; }
std::string PlayerTempFile(int node) { return PlayerDir(node) + "NewPlay.Qvx"; }
std::string PlayerNewFile(int node) { return PlayerDir(node) + "Player.Qvx"; }

std::string ConfigFileUnder(std::string_view base, int node) {
  return ConfigDir(base, node) + "Quorvex.Cfg";
}
std::string ConfigTempFileUnder(std::string_view base, int node) {
  return ConfigDir(base, node) + "NewCfg.Qvx";
}

// Differs from ConfigFileUnder's name in the case of its extension.
std::string ConfigTrigger(int node) { return ConfigDir("", node) + "Quorvex.cfg"; }

}  // namespace zelq
