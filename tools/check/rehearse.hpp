// The upgrade rehearsed: its own dialogue, passes and converters run on the
// rehearsal host, which changes nothing, and what they did, node by node.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/rehearsal_host.hpp"
#include "support/host/files.hpp"

namespace zelq::check {

struct Stop {
  int pass = 0;
  int node = 0;
  int code = 0;
  std::string name;  // the file the step failed on, as the run named it; may be empty
  std::string why;
};

// What each pass did at one node; empty where it did nothing.
struct NodeRow {
  std::string list;                    // pass 1: the command list, as named
  std::uint64_t launchLines = 0;       // replaced by call lines
  bool callLine = false;               // the rewrite holds the node's call line
  bool bareLineFeeds = false;          // lines that end in LF alone
  std::string players, configuration;  // passes 2 and 3
};

// A temporary file of an earlier run, and what the run did with it.
struct Leftover {
  std::string name;
  int pass = 0;
  int node = -1;  // -1: no pass meets it
  std::string verdict, because, then;
};

// What the report tells beside the stops: a finding that does not stop the
// run. `leavesGame`: the run would leave the game, or a node of it, as it is
// (still starting release 1.0), which a script must hear of.
struct Warning {
  int node = -1;  // -1: the tree's, not one node's
  bool leavesGame = false;
  std::string text;
};

// What the run would do at one name, in its order: "cut" (a file that
// stands there cut, or replaced), "created", "deleted".
struct NameUse {
  bool stood = false;   // the tree held a file there before the run
  bool stands = false;  // and after it
  std::vector<std::string> steps;
};

struct Rehearsal {
  std::string programDir;  // upper-cased, as the upgrade composes names with it
  bool nodeDirectories = false;  // some Quor<n> directory stands here
  std::map<int, NodeRow> nodes;
  std::vector<Leftover> leftovers;
  std::vector<Stop> stops;  // in the upgrade's order; the first is where it stops
  std::vector<Warning> warnings;
  bool cutShort = false;    // the last stop is one the rehearsal cannot go past
  bool inexact = false;
  std::uint64_t launchLines = 0, players = 0, configurations = 0;
  std::set<std::string> touched, created, links;  // host paths
  // Lists whose directory takes no new file: cut and written in place.
  std::set<std::string> listsInPlace;
  std::map<std::string, host::UnfollowedLink> unfollowed;  // by the link's path
  std::map<std::string, NameUse> uses;  // by host path: every file the run opens or makes
  std::map<std::string, host::RefusedEntry> refusedEntries;  // by the first one's path
};

// On `rehearsal`, which stands behind the door.
Rehearsal Rehearse(RehearsalHost& rehearsal);

}  // namespace zelq::check
