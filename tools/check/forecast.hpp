// The three passes of the upgrade played through on the tree as it stands:
// what each pass would find at each node, and every step that would stop the
// program, in the order the upgrade would come to them.
#pragma once

#include <string>
#include <vector>

#include "check/probe.hpp"
#include "convert/leftovers.hpp"

namespace zelq::check {

struct Stop {
  int pass = 0;
  int node = 0;
  int code = 0;
  std::string why;
};

struct NodeForecast {
  int node = 0;
  bool configTrigger = false;   // "Quor<n>\Quorvex.cfg": passes 1 and 3
  bool playersTrigger = false;  // "QUOR<n>\Players.Qvx": pass 2
  bool newPlayTrigger = false;  // the leftovers that passes 2 and 3 see too
  bool newCfgTrigger = false;
  int configLookUp = 0;  // the code with which a pass's existence tests would stop
  int playersLookUp = 0;
  int newCfgLookUp = 0;
  bool visitedBy2 = false, visitedBy3 = false;
  RecordFileFacts config;   // as the current directory holds it
  std::string configSource;  // pass 1's: Quorvex.cfg, or NewCfg.Qvx where that was cut
  FirstRecord first;        // what pass 1 reads of it
  std::string listName;
  ListFacts list;
  RecordFileFacts players;
  RecordFileFacts player;  // "Player.Qvx", replaced by pass 2
  int playerCode = 0;      // of its replacement
  bool newPlayLeft = false;
  RecordFileFacts newPlay;  // read back as 1.5 records where it is resumed
  int newPlayCode = 0;
  std::string programNodeDir;     // where pass 3 composes its names
  RecordFileFacts programConfig;  // what pass 3 converts
  int programConfigCode = 0;      // of its creation
  bool newCfgLeft = false;
  RecordFileFacts newCfg;
  int newCfgCode = 0;
};

// A temporary file of an earlier run, where the upgrade meets it, what it
// holds as the stages tell, and what becomes of it.
struct Leftover {
  std::string name;  // as the upgrade names it
  int pass = 0;
  int node = -1;  // -1: no pass meets it
  Start start = Start::FromOld;
  std::string because;
  std::string then;
};

// A name that a run would use as composed: one it only tests for, an existing
// file that it reads, rewrites or deletes, or one that it would create.
struct NameUse {
  enum class How { LookedUp, Used, Created };
  std::string name;
  How how = How::Used;
};

struct Forecast {
  std::string programDir;  // upper-cased, as the upgrade composes names with it
  bool newPartyLeft = false;
  int newPartyCode = 0;
  std::vector<NodeForecast> nodes;  // those that some pass would visit
  std::vector<Leftover> leftovers;  // in the order the upgrade meets them
  std::vector<Stop> stops;          // the first is where the upgrade stops
  std::vector<NameUse> uses;        // of every pass, as if no stop came
};

// Reads, never writes: names relative to the current directory and under the
// program directory, as the upgrade composes them.
Forecast ForecastUpgrade();

}  // namespace zelq::check
