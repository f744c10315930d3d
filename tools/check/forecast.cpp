/*
 * Gathers the facts of each node first, then plays the three passes over them in turn and collects
 * stops, leftovers and used names. ForecastUpgrade calls Gather for every node number and keeps
 * the nodes that matter; CommandListStops, PlayerStops and ConfigStops turn the facts into the
 * stops of passes 1, 2 and 3, and NoteUses adds the names. The nodes must stay in ascending order,
 * since the first rewrite that meets a leftover NewParty.qvx settles it and may change the list
 * facts of later nodes. Collecting goes on past the first stop, so one run can tell several
 * problems.
 */
#include "check/forecast.hpp"

#include <algorithm>
#include <functional>

#include "common/failure_codes.hpp"
#include "common/visible.hpp"
#include "convert/command_list.hpp"
#include "convert/leftovers.hpp"
#include "convert/records.hpp"
#include "support/paths.hpp"

namespace zelq::check {
namespace {

using tools::CodeMeaning;
using tools::Visible;

// Node numbers run from 0 to 255.
constexpr int kNodes = 256;
// The name has no directory, so the rewrites of all nodes share this one file in the current
// directory.
constexpr char kTempList[] = "NewParty.qvx";

// With a tail of 20, 3 records and a record size of 128 this gives "a short tail of 20 bytes
// behind 3 whole records of 128".
std::string OfRecords(const RecordFileFacts& facts, std::uint64_t recordSize) {
  return "a short tail of " + std::to_string(facts.tail) + " bytes behind " +
         std::to_string(facts.records) + " whole records of " + std::to_string(recordSize);
}

std::string Opening(const std::string& name, int code) {
  return Visible(name) + " cannot be opened for writing: " + CodeMeaning(code);
}

std::string InTheWay(const std::string& name, int code) {
  return "the leftover " + Visible(name) + " cannot be replaced: " + CodeMeaning(code);
}

// The passes' existence tests: the names as the pass driver composes them.
std::string ConfigTrigger(int n) { return "Quor" + NodeText(n) + "\\Quorvex.cfg"; }
std::string PlayersTrigger(int n) { return "QUOR" + NodeText(n) + "\\Players.Qvx"; }
std::string NewPlayTrigger(int n) { return "QUOR" + NodeText(n) + "\\NewPlay.Qvx"; }
std::string NewCfgTrigger(int n) { return "Quor" + NodeText(n) + "\\NewCfg.Qvx"; }

// As the pass driver tests: the leftover only where the trigger is absent.
void Trigger(const std::string& trigger, const std::string& leftover, bool& present,
             bool& leftPresent, int& code) {
  // present and code are set on every call; leftPresent keeps the caller's value unless a leftover
  // was named and the trigger was looked up and found absent. A false leftPresent therefore does
  // not prove that the leftover is absent.
  const Presence first = LookUp(trigger);
  present = first.present;
  code = first.code;
  if (leftover.empty() || present || code != 0) return;
  const Presence second = LookUp(leftover);
  leftPresent = second.present;
  code = second.code;
}

// Pass 1 reads the record from a NewCfg.Qvx that its Quorvex.cfg begins;
// comparing them opens both for reading, which may fail in its own way.
void ReadConfigRecord(NodeForecast& node) {
  const std::string config = ConfigTrigger(node.node), temp = NewCfgTrigger(node.node);
  node.configSource = config;
  if (LookUp(temp).present) {
    if (int code = ReadingCode(config); code != 0) return void(node.first.code = code);
    if (int code = ReadingCode(temp); code != 0) return void(node.first.code = code);
    node.configSource = ConfigRecordSource(node.node);
  }
  node.first = ReadFirstConfigRecord(node.configSource);
}

NodeForecast Gather(int n, const std::string& programDir) {
  NodeForecast node;
  node.node = n;
  const std::string upper = "QUOR" + NodeText(n);
  bool unused = false;
  Trigger(ConfigTrigger(n), "", node.configTrigger, unused, node.configLookUp);
  Trigger(PlayersTrigger(n), NewPlayTrigger(n), node.playersTrigger, node.newPlayTrigger,
          node.playersLookUp);
  // Pass 3 tests Quorvex.cfg again, now with NewCfg.Qvx as the fallback; unused takes the repeated
  // answer. After a failed look-up pass 3 is not played for this node, so the test is left out.
  if (node.configLookUp == 0)
    Trigger(ConfigTrigger(n), NewCfgTrigger(n), unused, node.newCfgTrigger, node.newCfgLookUp);
  node.visitedBy2 = node.playersTrigger || node.newPlayTrigger;
  node.visitedBy3 = node.configTrigger || node.newCfgTrigger;
  if (node.configTrigger) {
    node.config = ProbeRecordFile(ConfigTrigger(n), sizeof(OldConfigRecord));
    ReadConfigRecord(node);
    // The list's directory comes from the record, so an unread record leaves listName empty and
    // the list unprobed.
    if (node.first.code == 0) {
      node.listName = node.first.hostDir + "\\3rdparty.dat";
      node.list = ProbeList(node.listName, LaunchLine(programDir, n));
    }
  }
  if (node.visitedBy3) {
    // programDir must end in its own separator, as none is put between it and "Quor". These files
    // need not be the ones that the triggers found, whose names are relative to the current
    // directory.
    node.programNodeDir = programDir + "Quor" + NodeText(n) + "\\";
    const std::string config = node.programNodeDir + "Quorvex.Cfg";
    const std::string temp = node.programNodeDir + "NewCfg.Qvx";
    node.programConfig = ProbeRecordFile(config, sizeof(OldConfigRecord));
    node.programConfigCode = CreationCode(config);
    node.newCfgLeft = LookUp(temp).present;
    // The temporary files hold converted records, so they are measured by the new record size, and
    // the files they are made from by the old one.
    if (node.newCfgLeft) node.newCfg = ProbeRecordFile(temp, sizeof(NewConfigRecord));
    node.newCfgCode = CreationCode(temp);
  }
  node.player = ProbeRecordFile(upper + "\\Player.Qvx", sizeof(NewPlayerRecord));
  if (node.visitedBy2) {
    node.players = ProbeRecordFile(upper + "\\Players.Qvx", sizeof(OldPlayerRecord));
    node.playerCode = CreationCode(upper + "\\Player.Qvx");
    // Looked up anew, because Trigger leaves newPlayTrigger false whenever Players.Qvx is present.
    node.newPlayLeft = LookUp(NewPlayTrigger(n)).present;
    if (node.newPlayLeft) node.newPlay = ProbeRecordFile(NewPlayTrigger(n), sizeof(NewPlayerRecord));
    node.newPlayCode = CreationCode(NewPlayTrigger(n));
  }
  return node;
}

// A trigger that cannot be looked up stops the pass at its node, before any
// converter runs: most often a node directory without search permission.
bool LookUpStop(int pass, int node, const std::string& trigger, int code,
                std::vector<Stop>& stops) {
  // True tells the caller to skip the node for this pass.
  if (code == 0) return false;
  stops.push_back({pass, node, code,
                   Visible(trigger) + " cannot be looked up: " + CodeMeaning(code) +
                       (code == 5 ? "; may its directory be searched?" : "")});
  return true;
}

std::string ListsText(const std::vector<std::string>& lists) {
  std::string text;
  for (const std::string& list : lists) text += (text.empty() ? "" : ", ") + Visible(list);
  return text;
}

// The command list rewrite's steps in their order. A step whose failure
// leaves the later ones without their input ends the node's list; the others
// do not, so that everything in the way is told at once. Only the first
// rewrite meets a leftover NewParty.qvx: the one that gets past it deletes it.
void CommandListStops(NodeForecast& node, Forecast& forecast, bool& tempListLeft,
                      bool& tempListInTheWay) {
  // Below, "return stop(...)" ends the node's list, while a plain "stop(...)" goes on to the next
  // step.
  auto stop = [&](int code, std::string why) {
    forecast.stops.push_back({1, node.node, code, why});
  };
  const std::string config = Visible(node.configSource);
  // These returns come before tempListLeft is cleared, so a node that does not reach the rewrite
  // leaves the leftover to the next one. If nodes 3 and 7 have the trigger and node 3's record
  // cannot be read, node 7 settles it.
  if (node.first.code == 100)
    return stop(100, config + " holds no whole record to name the command list");
  if (node.first.code != 0) return stop(node.first.code, Opening(config, node.first.code));
  if (node.list.openCode != 0)
    return stop(node.list.openCode, "the command list " + Visible(node.listName) +
                                        " cannot be opened: " + CodeMeaning(node.list.openCode));
  if (tempListLeft) {
    // Cleared at once, whatever the outcome, so that no later node reports the same leftover.
    tempListLeft = false;
    Leftover left{kTempList, 1, node.node, Start::FromOld, "", ""};
    if (int code = ReadingCode(kTempList); code != 0) {
      left.start = Start::Undecidable;
      left.because = "it cannot be read: " + CodeMeaning(code);
      left.then = "the upgrade stops";
      forecast.leftovers.push_back(left);
      return stop(code, "the leftover " + std::string(kTempList) + " cannot be read");
    }
    const ListLeftover weighed = WeighListLeftover();
    left.start = weighed.start;
    if (left.start == Start::FromLeftover) {
      const std::string owner = weighed.lists.front();
      left.because = Visible(owner) + " is the only list it completes (a first part of it, cut "
                     "on its way back), and no other list's rewrite begins it";
      left.then = "written back into " + Visible(owner) + " before node " + NodeText(node.node) +
                  "'s rewrite";
      // From here on the rewrites of that list read what the leftover holds.
      for (NodeForecast& later : forecast.nodes) {
        if (later.node < node.node || UpperCased(later.listName) != UpperCased(owner)) continue;
        const ListFacts held = ProbeList(kTempList, LaunchLine(forecast.programDir, later.node));
        later.list.lines = held.lines;
        later.list.launchLines = held.launchLines;
        later.list.bareLineFeeds = held.bareLineFeeds;
      }
    } else if (left.start == Start::FromOld) {
      left.because = "it completes none of the lists that the nodes name: nobody's only copy";
      left.then = "cut and refilled";
    } else {
      left.because = "it may be the only complete copy of any of these lists: " +
                     ListsText(weighed.lists);
      left.then = "the upgrade stops with 5 before it changes anything. Compare it with those "
                  "lists: copy it over the list it completes, or delete it if it completes none";
    }
    forecast.leftovers.push_back(left);
    if (left.start == Start::Undecidable)
      return stop(5, "the leftover " + std::string(kTempList) +
                         " cannot be told from another list cut on its way back (see above)");
  }
  // The code belongs to the one shared file, so a single stop tells it. Nothing returns from here
  // on: with all three codes set, the node gets three stops in this order.
  if (tempListInTheWay) {
    stop(forecast.newPartyCode, InTheWay(kTempList, forecast.newPartyCode));
    tempListInTheWay = false;
  }
  if (node.list.readCode != 0)
    stop(node.list.readCode, "the command list " + Visible(node.listName) +
                                 " cannot be read: " + CodeMeaning(node.list.readCode));
  if (node.list.recreateCode != 0)
    stop(node.list.recreateCode, "the command list " + Visible(node.listName) +
                                     " cannot be written anew: " +
                                     CodeMeaning(node.list.recreateCode));
}

using StopAt = std::function<void(int, std::string)>;

// A complete temporary file's last steps: opened for writing, the final file
// created, its records read back, then deleted.
void CopyBackStops(const std::string& temp, const RecordFileFacts& facts,
                   std::uint64_t recordSize, const std::string& final, int finalCode,
                   const StopAt& stop) {
  // Nothing can be copied from a file that does not open, so only this stop returns. The final
  // file's stop precedes those about records because it is created before they are read.
  if (facts.openCode != 0) return stop(facts.openCode, Opening(temp, facts.openCode));
  if (finalCode != 0)
    stop(finalCode, Visible(final) + " cannot be written anew: " + CodeMeaning(finalCode));
  if (facts.readCode == 100)
    stop(100, Visible(temp) + " holds " + OfRecords(facts, recordSize));
  else if (facts.readCode != 0)
    stop(facts.readCode, Visible(temp) + " cannot be read: " + CodeMeaning(facts.readCode));
}

// Splits three ways on PlayerStart: a complete leftover only needs copying back, an undecidable
// one stops the node, and otherwise Players.Qvx is converted from its beginning.
void PlayerStops(const NodeForecast& node, Forecast& forecast) {
  StopAt stop = [&](int code, std::string why) {
    forecast.stops.push_back({2, node.node, code, why});
  };
  const std::string dir = "QUOR" + NodeText(node.node) + "\\";
  // Built whether or not the file exists, and added to forecast.leftovers only in the branches
  // that meet it.
  Leftover left{dir + "NewPlay.Qvx", 2, node.node, PlayerStart("QUOR" + NodeText(node.node)),
                "", ""};
  if (left.start == Start::FromLeftover) {
    left.because = "no Players.Qvx beside it: the old file was deleted once it was complete";
    left.then = "copied to Player.Qvx and deleted";
    forecast.leftovers.push_back(left);
    return CopyBackStops(left.name, node.newPlay, sizeof(NewPlayerRecord), dir + "Player.Qvx",
                         node.playerCode, stop);
  }
  if (left.start == Start::Undecidable) {
    left.because = "no Players.Qvx beside it, and it ends in a part of a record: none of the "
                   "converter's stages";
    left.then = "the upgrade stops with 5 before it changes anything. Look at it "
                "(zelq-records) before you copy it to Player.Qvx or delete it";
    forecast.leftovers.push_back(left);
    return stop(5, "the leftover " + Visible(left.name) + " ends in a part of a record, and no "
                       "Players.Qvx stands beside it");
  }
  // The start alone does not tell whether NewPlay.Qvx exists, so newPlayLeft decides whether there
  // is a leftover to list.
  if (node.newPlayLeft) {
    left.because = "Players.Qvx stands beside it, whole";
    left.then = "cut and refilled from Players.Qvx";
    forecast.leftovers.push_back(left);
  }
  // A source that does not open ends the node. The stops after it are independent and keep the
  // converter's order: NewPlay.Qvx made, Players.Qvx read, Player.Qvx replaced last.
  if (node.players.openCode != 0)
    return stop(node.players.openCode, Opening(dir + "Players.Qvx", node.players.openCode));
  if (node.newPlayCode != 0)
    stop(node.newPlayCode, InTheWay(dir + "NewPlay.Qvx", node.newPlayCode));
  if (node.players.readCode == 100)
    stop(100, dir + "Players.Qvx holds " + OfRecords(node.players, sizeof(OldPlayerRecord)));
  else if (node.players.readCode != 0)
    stop(node.players.readCode,
         dir + "Players.Qvx cannot be read: " + CodeMeaning(node.players.readCode));
  if (node.playerCode != 0)
    stop(node.playerCode, dir + "Player.Qvx cannot be replaced: " + CodeMeaning(node.playerCode));
}

// The comparison of a leftover NewCfg.Qvx with Quorvex.Cfg reads both.
int ComparingCode(const NodeForecast& node) {
  const RecordFileFacts& config = node.programConfig;
  // A read-only Quorvex.Cfg fails to open for writing but can still be read, so its openCode does
  // not hinder the comparison. An absent one is passed over, and NewCfg.Qvx alone decides.
  if (config.present && config.openCode != 0 && !config.readOnly) return config.openCode;
  return ReadingCode(node.programNodeDir + "NewCfg.Qvx");
}

// Settles a leftover first, since it decides whether Quorvex.Cfg is converted at all. The layout
// check and the conversion's own stops are reached only without a leftover or with one that is
// refilled.
void ConfigStops(const NodeForecast& node, Forecast& forecast) {
  StopAt stop = [&](int code, std::string why) {
    forecast.stops.push_back({3, node.node, code, why});
  };
  const RecordFileFacts& config = node.programConfig;
  const std::string name = node.programNodeDir + "Quorvex.Cfg";
  if (node.newCfgLeft) {
    Leftover left{node.programNodeDir + "NewCfg.Qvx", 3, node.node, Start::FromOld, "", ""};
    if (int code = ComparingCode(node); code != 0) {
      left.start = Start::Undecidable;
      left.because = "it cannot be compared with Quorvex.Cfg: " + CodeMeaning(code);
      left.then = "the upgrade stops";
      forecast.leftovers.push_back(left);
      return stop(code, Visible(left.name) + " and Quorvex.Cfg cannot both be read");
    }
    // Asked after ComparingCode, so that an unreadable file is told with its own code instead of
    // being judged by its content.
    left.start = ConfigStart(node.programNodeDir);
    if (left.start == Start::FromLeftover) {
      left.because = config.present ? "Quorvex.Cfg begins it: cut on its way back"
                                    : "no Quorvex.Cfg beside it: the old file was deleted once "
                                      "it was complete";
      left.then = "copied to Quorvex.Cfg and deleted";
    } else if (left.start == Start::FromOld) {
      left.because = "Quorvex.Cfg stands beside it in the 1.0 layout";
      left.then = "cut and refilled from Quorvex.Cfg";
    } else if (!config.present) {
      left.because = "no Quorvex.Cfg beside it, and it ends in a part of a record: none of the "
                     "converter's stages";
      left.then = "the upgrade stops with 5 before it changes anything. Look at it "
                  "(zelq-records) before you copy it to Quorvex.Cfg or delete it";
    } else {
      left.because = "Quorvex.Cfg stands beside it in the 1.5 layout and does not begin it";
      left.then = "the upgrade stops with 5 before it changes anything. Either may hold the "
                  "node's only configuration: look at both (zelq-records), keep the one that "
                  "holds it as Quorvex.Cfg and delete the other";
    }
    forecast.leftovers.push_back(left);
    if (left.start == Start::FromLeftover)
      return CopyBackStops(left.name, node.newCfg, sizeof(NewConfigRecord), name,
                           node.programConfigCode, stop);
    if (left.start == Start::Undecidable)
      return stop(5, "the leftover " + Visible(left.name) + " is neither the complete copy of " +
                         Visible(name) + " nor a part of its conversion: either may hold the "
                         "only copy");
  }
  if (config.openCode != 0) return stop(config.openCode, Opening(name, config.openCode));
  // The layout is settled before the stops about writing and reading: a file converted already
  // must add none, even where NewCfg.Qvx could not be created.
  const ConfigLayout layout = ConfigLayoutOf(name, config.size);
  if (layout == ConfigLayout::New) return;  // converted already: passed over
  if (layout == ConfigLayout::Unknown)
    return stop(5, Visible(name) + " fits both layouts, and only some of its records carry "
                                   "the text that the conversion adds: it may be converted "
                                   "already, its texts set since; look at it (zelq-records)");
  if (node.newCfgCode != 0)
    stop(node.newCfgCode, InTheWay(node.programNodeDir + "NewCfg.Qvx", node.newCfgCode));
  if (config.readCode == 100) {
    stop(100, Visible(name) + " holds " + OfRecords(config, sizeof(OldConfigRecord)));
  } else if (config.readCode != 0) {
    stop(config.readCode, Visible(name) + " cannot be read: " + CodeMeaning(config.readCode));
  }
}

// Every file that the converters of the node's passes open, delete or
// make, each converter taken to its end.
void NoteUses(const NodeForecast& node, std::vector<NameUse>& uses) {
  // A file that is both read and made anew gets two entries, Used and Created. configSource may
  // repeat the trigger's name, so whoever reads uses must bear duplicates.
  const std::string upper = "QUOR" + NodeText(node.node);
  if (node.configTrigger) {
    uses.push_back({ConfigTrigger(node.node)});
    uses.push_back({node.configSource});
    // listName is empty unless the record was read, so the list and the temporary file are noted
    // only then.
    if (node.first.code == 0) {
      uses.push_back({node.listName});
      uses.push_back({node.listName, NameUse::How::Created});
      uses.push_back({kTempList, NameUse::How::Created});
    }
  }
  if (node.visitedBy3) {
    uses.push_back({node.programNodeDir + "Quorvex.Cfg"});
    uses.push_back({node.programNodeDir + "Quorvex.Cfg", NameUse::How::Created});
    uses.push_back({node.programNodeDir + "NewCfg.Qvx", NameUse::How::Created});
  }
  if (node.visitedBy2) {
    uses.push_back({upper + "\\Players.Qvx"});
    uses.push_back({upper + "\\NewPlay.Qvx", NameUse::How::Created});
    uses.push_back({upper + "\\Player.Qvx", NameUse::How::Created});
  }
}

}  // namespace

Forecast ForecastUpgrade() {
  Forecast forecast;
  forecast.programDir = UpperCased(ProgramDir());
  forecast.newPartyLeft = LookUp(kTempList).present;
  forecast.newPartyCode = CreationCode(kTempList);
  for (int n = 0; n < kNodes; ++n) {
    // Noted for every node number, also for nodes not kept below: four names each, 1024 in all.
    for (const std::string& trigger :
         {ConfigTrigger(n), PlayersTrigger(n), NewPlayTrigger(n), NewCfgTrigger(n)})
      forecast.uses.push_back({trigger, NameUse::How::LookedUp});
    NodeForecast node = Gather(n, forecast.programDir);
    // A failed look-up alone keeps the node, or the loops below could not report its stop.
    if (node.configTrigger || node.visitedBy2 || node.visitedBy3 || node.configLookUp ||
        node.playersLookUp || node.newCfgLookUp)
      forecast.nodes.push_back(std::move(node));
  }
  // The passes do not overlap: every stop of pass 1 comes before any of pass 2.
  // Pass 3 tests pass 1's trigger again: a look-up that fails is told once.
  bool tempListLeft = forecast.newPartyLeft, tempListInTheWay = forecast.newPartyCode != 0;
  for (auto& node : forecast.nodes) {
    if (LookUpStop(1, node.node, ConfigTrigger(node.node), node.configLookUp, forecast.stops))
      continue;
    if (node.configTrigger) CommandListStops(node, forecast, tempListLeft, tempListInTheWay);
  }
  // Still set when no node got as far as the rewrite. Added here, it stands ahead of the leftovers
  // of passes 2 and 3.
  if (tempListLeft)
    forecast.leftovers.push_back({kTempList, 0, -1, Start::FromOld,
                                  "no node's rewrite reaches a command list",
                                  "it stays as it is"});
  for (const auto& node : forecast.nodes) {
    if (LookUpStop(2, node.node, PlayersTrigger(node.node), node.playersLookUp, forecast.stops))
      continue;
    if (node.visitedBy2) PlayerStops(node, forecast);
  }
  for (const auto& node : forecast.nodes) {
    if (node.configLookUp != 0) continue;
    if (LookUpStop(3, node.node, NewCfgTrigger(node.node), node.newCfgLookUp, forecast.stops))
      continue;
    if (node.visitedBy3) ConfigStops(node, forecast);
  }
  // A loop of its own, so that nodes which the loops above skipped or stopped are noted as well.
  for (const auto& node : forecast.nodes) NoteUses(node, forecast.uses);
  return forecast;
}

}  // namespace zelq::check
