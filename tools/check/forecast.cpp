#include "check/forecast.hpp"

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

constexpr int kNodes = 256;
constexpr char kTempList[] = "NewParty.qvx";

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

NodeForecast Gather(int n, const std::string& programDir) {
  NodeForecast node;
  node.node = n;
  const std::string quor = "Quor" + NodeText(n), upper = "QUOR" + NodeText(n);
  const Presence config = LookUp(ConfigTrigger(n));
  const Presence players = LookUp(PlayersTrigger(n));
  node.configTrigger = config.present;
  node.configLookUp = config.code;
  node.playersTrigger = players.present;
  node.playersLookUp = players.code;
  if (node.configTrigger) {
    node.config = ProbeRecordFile(quor + "\\Quorvex.cfg", sizeof(OldConfigRecord));
    node.first = ReadFirstConfigRecord(quor + "\\Quorvex.cfg");
    if (node.first.code == 0) {
      node.listName = node.first.hostDir + "\\3rdparty.dat";
      node.list = ProbeList(node.listName, LaunchLine(programDir, n));
    }
    node.programNodeDir = programDir + quor + "\\";
    node.programConfig =
        ProbeRecordFile(node.programNodeDir + "Quorvex.Cfg", sizeof(OldConfigRecord));
    node.newCfgLeft = LookUp(node.programNodeDir + "NewCfg.Qvx").present;
    node.newCfgCode = CreationCode(node.programNodeDir + "NewCfg.Qvx");
  }
  node.player = ProbeRecordFile(upper + "\\Player.Qvx", sizeof(NewPlayerRecord));
  if (node.playersTrigger) {
    node.players = ProbeRecordFile(upper + "\\Players.Qvx", sizeof(OldPlayerRecord));
    node.playerCode = CreationCode(upper + "\\Player.Qvx");
    node.newPlayLeft = LookUp(upper + "\\NewPlay.Qvx").present;
    node.newPlayCode = CreationCode(upper + "\\NewPlay.Qvx");
  }
  return node;
}

// A trigger that cannot be looked up stops the pass at its node, before any
// converter runs: most often a node directory without search permission.
bool LookUpStop(int pass, int node, const std::string& trigger, int code,
                std::vector<Stop>& stops) {
  if (code == 0) return false;
  stops.push_back({pass, node, code,
                   trigger + " cannot be looked up: " + CodeMeaning(code) +
                       (code == 5 ? "; may its directory be searched?" : "")});
  return true;
}

// Each converter's steps in their order. A step whose failure leaves the
// later ones without their input ends the node's list; the others do not, so
// that everything in the way is told at once.
void CommandListStops(const NodeForecast& node, bool& tempListLeft, bool& tempListInTheWay,
                      int tempListCode, std::vector<Stop>& stops) {
  auto stop = [&](int code, std::string why) { stops.push_back({1, node.node, code, why}); };
  const std::string config = "Quor" + NodeText(node.node) + "\\Quorvex.cfg";
  if (node.first.code == 100)
    return stop(100, config + " holds no whole record to name the command list");
  if (node.first.code != 0) return stop(node.first.code, Opening(config, node.first.code));
  if (node.list.openCode != 0)
    return stop(node.list.openCode, "the command list " + Visible(node.listName) +
                                        " cannot be opened: " + CodeMeaning(node.list.openCode));
  // Only the first rewrite meets a leftover: the one that gets past it deletes it.
  if (tempListLeft && tempListCode == 0) {
    tempListLeft = false;
    if (ListStart(node.listName, node.node) == Start::Undecidable)
      return stop(5, std::string("the leftover ") + kTempList + " is neither the command list " +
                         Visible(node.listName) + " cut on its way back nor its rewrite begun: "
                         "it may hold another list, cut on its way back; write it back by hand "
                         "into the list it holds, or delete it if it holds none");
  }
  if (tempListInTheWay) {
    stop(tempListCode, InTheWay(kTempList, tempListCode));
    tempListInTheWay = false;
  }
  if (node.list.readCode != 0)
    stop(node.list.readCode, "the command list " + Visible(node.listName) +
                                 " cannot be read: " + CodeMeaning(node.list.readCode));
  if (node.list.recreateCode != 0)
    stop(node.list.recreateCode, "the command list " + Visible(node.listName) + " cannot be written anew: " +
                                     CodeMeaning(node.list.recreateCode));
}

void PlayerStops(const NodeForecast& node, std::vector<Stop>& stops) {
  auto stop = [&](int code, std::string why) { stops.push_back({2, node.node, code, why}); };
  const std::string dir = "QUOR" + NodeText(node.node) + "\\";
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

void ConfigStops(const NodeForecast& node, std::vector<Stop>& stops) {
  auto stop = [&](int code, std::string why) { stops.push_back({3, node.node, code, why}); };
  const RecordFileFacts& config = node.programConfig;
  const std::string name = node.programNodeDir + "Quorvex.Cfg";
  if (node.newCfgLeft) {
    Start start = ConfigStart(node.programNodeDir);
    if (start == Start::FromLeftover) return;  // written back to the final name
    if (start == Start::Undecidable)
      return stop(5, Visible(name) + " is in the 1.5 layout and does not begin the leftover " +
                         "NewCfg.Qvx: either may hold the only copy");
  } else if (config.openCode == 0 && InNewLayoutOnly(config.size)) {
    return;  // converted already: passed over
  }
  if (config.openCode != 0) return stop(config.openCode, Opening(name, config.openCode));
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
  const std::string quor = "Quor" + NodeText(node.node), upper = "QUOR" + NodeText(node.node);
  if (node.configTrigger) {
    uses.push_back({quor + "\\Quorvex.cfg"});
    if (node.first.code == 0) {
      uses.push_back({node.listName});
      uses.push_back({node.listName, NameUse::How::Created});
      uses.push_back({kTempList, NameUse::How::Created});
    }
    uses.push_back({node.programNodeDir + "Quorvex.Cfg"});
    uses.push_back({node.programNodeDir + "Quorvex.Cfg", NameUse::How::Created});
    uses.push_back({node.programNodeDir + "NewCfg.Qvx", NameUse::How::Created});
  }
  if (node.playersTrigger) {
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
    forecast.uses.push_back({ConfigTrigger(n), NameUse::How::LookedUp});
    forecast.uses.push_back({PlayersTrigger(n), NameUse::How::LookedUp});
    NodeForecast node = Gather(n, forecast.programDir);
    if (node.configTrigger || node.playersTrigger || node.configLookUp || node.playersLookUp)
      forecast.nodes.push_back(std::move(node));
  }
  // The passes do not overlap: every stop of pass 1 comes before any of pass 2.
  // Pass 3 tests pass 1's trigger again: a look-up that fails is told once.
  bool tempListLeft = forecast.newPartyLeft, tempListInTheWay = forecast.newPartyCode != 0;
  for (const auto& node : forecast.nodes) {
    if (LookUpStop(1, node.node, ConfigTrigger(node.node), node.configLookUp, forecast.stops))
      continue;
    if (node.configTrigger)
      CommandListStops(node, tempListLeft, tempListInTheWay, forecast.newPartyCode,
                       forecast.stops);
  }
  for (const auto& node : forecast.nodes) {
    if (LookUpStop(2, node.node, PlayersTrigger(node.node), node.playersLookUp, forecast.stops))
      continue;
    if (node.playersTrigger) PlayerStops(node, forecast.stops);
  }
  for (const auto& node : forecast.nodes)
    if (node.configTrigger) ConfigStops(node, forecast.stops);
  for (const auto& node : forecast.nodes) NoteUses(node, forecast.uses);
  return forecast;
}

}  // namespace zelq::check
