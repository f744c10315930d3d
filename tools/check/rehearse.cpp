/*
 * Runs the upgrade once on the rehearsal host and turns the events it meets into a report of
 * stops, leftovers, warnings and per-node results. Rehearse notes which temporary files stand
 * before the run, then has a Follower observe it; each event is filed under the pass and node that
 * the upgrade is at when it arrives. The Follower writes into the Rehearsal and marks the same
 * Temporary entries that TellLeftovers reads afterwards. The host is started twice: with the
 * observer for the run, and without one before the closing checks ask about the tree again.
 */
#include "check/rehearse.hpp"

#include <algorithm>

#include "check/explain.hpp"
#include "check/rehearsal_host.hpp"
#include "common/failure_codes.hpp"
#include "common/visible.hpp"
#include "convert/command_list.hpp"
#include "convert/node_files.hpp"
#include "convert/records.hpp"
#include "support/fileio.hpp"
#include "support/host/files.hpp"
#include "support/paths.hpp"
#include "upgrade/dialogue.hpp"
#include "upgrade/passes.hpp"

namespace zelq::check {
namespace {

using tools::CodeMeaning;
using tools::Visible;

// A failed query of whatever kind counts as no file, and so does a directory.
bool Stands(const std::string& name) {
  std::uint8_t attributes = 0;
  return host::FileAttributes(name, attributes) == 0 && (attributes & host::kDirectory) == 0;
}

// Not the opposite of Stands: for a name that cannot be queried both return false.
bool IsDirectory(const std::string& name) {
  std::uint8_t attributes = 0;
  return host::FileAttributes(name, attributes) == 0 && (attributes & host::kDirectory) != 0;
}

// The temporary files that the passes' converters name, each with its pass and node.
struct Temporary {
  // The name is compared exactly with the one in an event, so it must be composed just as the
  // converters compose it.
  std::string name;
  // A node of -1 marks one file shared by the pass's nodes; TemporaryAt then matches it at
  // whichever node the run is.
  int pass, node;
  bool stood = false;
  // At most one of the two becomes true, since each is set only while the other is false: what the
  // run does first to the leftover, cutting or deleting it, decides.
  bool cut = false, resumed = false;
  int metAt = -1;  // the node whose converter met it
};

// The list's temporary file must stay first: Rehearse looks at temps.front() to decide whether to
// weigh it.
std::vector<Temporary> Temporaries() {
  std::vector<Temporary> temps{{kTempList, 1, -1}};
  for (int node = 0; node < kNodeCount; ++node) {
    temps.push_back({PlayerTempFile(node), 2, node});
    temps.push_back({ConfigTempFileUnder(ConfigBase(), node), 3, node});
  }
  // Asked before the run begins; later, a temporary file that the run itself had made would pass
  // for a leftover.
  for (Temporary& temp : temps) temp.stood = Stands(temp.name);
  return temps;
}

// A line of the list, whole: after a line end or at the start, before CR,
// Ctrl-Z or the end.
bool HoldsLine(const std::string& bytes, const std::string& line) {
  // The search moves on by one byte after a match that is not a whole line, so a longer line that
  // merely contains this one does not hide a later true match.
  for (std::size_t at = bytes.find(line); at != std::string::npos; at = bytes.find(line, at + 1)) {
    const std::size_t end = at + line.size();
    const bool starts = at == 0 || bytes[at - 1] == '\n' || bytes[at - 1] == '\r';
    if (starts && (end == bytes.size() || bytes[end] == '\r' || bytes[end] == '\x1A')) return true;
  }
  return false;
}

// An LF as the very first byte counts as bare too. "a\r\nb\n" gives true because of its second LF,
// "a\r\n" gives false.
bool BareLineFeed(const std::string& bytes) {
  for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
    if (at == 0 || bytes[at - 1] != '\r') return true;
  return false;
}

// Only exactly 1 takes the singular: "1 record", but "0 records".
std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What a file made from another would not get of it, as this user runs.
std::string Regiven(const Event& event) {
  // Only what differs is named, on both sides alike. With owner 1000 becoming 1001 and the group
  // unchanged, got is "owner uid 1001" and had is "uid 1000".
  std::string got, had;
  auto both = [](std::string& text, const std::string& more) {
    text += (text.empty() ? "" : " and ") + more;
  };
  if (event.gets.owner != event.was.owner) {
    both(got, "owner uid " + std::to_string(event.gets.owner));
    both(had, "uid " + std::to_string(event.was.owner));
  }
  if (event.gets.group != event.was.group) {
    both(got, "group gid " + std::to_string(event.gets.group));
    both(had, "gid " + std::to_string(event.was.group));
  }
  return Visible(event.name) + ", and what is made from it, would get " + got + ", where " +
         Visible(*event.model) + " has " + had +
         ": run as this user, the upgrade can give the files it makes no other owner, and only "
         "a group the user is in";
}

std::string Refusal(const Event& event) {
  // Viewed as a string_view so that == compares the text; on the bare const char* it would compare
  // addresses. A change that is none of the three words tested below reads as opening for writing.
  const std::string_view change = event.change;
  return std::string("cannot be ") +
         (change == "create"    ? "created"
          : change == "replace" ? "replaced by its rewrite"
          : change == "erase"   ? "deleted"
                                : "opened for writing") +
         ": " + CodeMeaning(event.code);
}

// Keeps references to the Rehearsal and the temporaries, so both must outlive it, and the vector
// must not grow or shrink while it is in use.
class Follower {
 public:
  Follower(Rehearsal& rehearsal, std::vector<Temporary>& temps)
      : out_(rehearsal), temps_(temps) {}

  void operator()(const Event& event) {
    // The event carries no pass or node, so both are taken from the upgrade's own position at the
    // moment the host reports it.
    const PassPosition at = CurrentPosition();
    Temporary* temp = TemporaryAt(event.name, at);
    switch (event.kind) {
      case Event::Kind::Opened:
        if (event.onDisk) out_.touched.insert(event.path);
        // Adds no step, but the first event at a name fixes whether the tree held a file there, so
        // a plain opening must be recorded before a later cut or deletion.
        Use(event);
        // Kept for the creation of a temporary file, which takes the size of the file opened last
        // before it as the size of its source.
        lastOpenedSize_ = event.size;
        break;
      case Event::Kind::Created:
        // Use comes first, as Step chooses between the two words by whether a file stands there
        // now; only then is the name marked as standing.
        Step(Use(event), "cut", "created").stands = true;
        // A name the system refuses stays the operator's to mend, not to remove.
        if (event.onDisk) {
          out_.touched.insert(event.path);
        } else if (!event.granted) {
          out_.created.insert(event.path);
        }
        if (temp != nullptr) {
          // Cutting the leftover before any deletion shows that the run did not use its contents.
          if (temp->stood && event.onDisk && !temp->resumed) temp->cut = true;
          sourceSize_ = lastOpenedSize_;
        } else {
          // Files other than temporaries are the run's results; the pass, node and name at
          // creation are kept until the close, when the size is known. A second creation at the
          // same path replaces the entry.
          made_[event.path] = {at, event.name};
        }
        // Marks the list's rewrite, so that Closed can compare its size with its source's and
        // search its bytes.
        if (at.pass == 1 && temp != nullptr) rewrite_ = event.path;
        if (event.inPlace) out_.listsInPlace.insert(event.path);
        break;
      case Event::Kind::Closed:
        Closed(event, at);
        break;
      case Event::Kind::Erased:
        Step(Use(event), "deleted", "deleted").stands = false;
        if (event.onDisk) out_.touched.insert(event.path);
        // Such a file is not among the temporaries, so its leftover entry is made here, when it is
        // deleted.
        if (event.onDisk && ListReplacementOf(event.name) == event.name)
          out_.leftovers.push_back(
              {event.name, at.pass, at.node, "nobody's only copy",
               "a run stopped as it put it in place of the list beside it, which stood whole",
               "deleted"});
        // A leftover deleted without having been cut first was taken as a finished copy.
        if (temp != nullptr && temp->stood && event.onDisk && !temp->cut) temp->resumed = true;
        break;
      case Event::Kind::Refused:
        out_.stops.push_back({at.pass, at.node, event.code, event.name, Refusal(event)});
        break;
      case Event::Kind::LinkMet:
        out_.links.insert(event.path);
        break;
      case Event::Kind::LinkRefused:
        // emplace keeps the first link recorded for a path; later events at that path change
        // nothing.
        out_.unfollowed.emplace(event.path, *event.link);
        break;
      case Event::Kind::Regiven:
        out_.warnings.push_back({at.node, false, Regiven(event)});
        break;
      case Event::Kind::EntryRefused:
        out_.refusedEntries.emplace(event.path, *event.refused);
        break;
    }
  }

 private:
  struct Made {
    PassPosition at;
    std::string name;
  };

  // Creates the row on first use, so call it only when there is something to record for the node.
  NodeRow& Row(const PassPosition& at) { return out_.nodes[at.node]; }

  // The name's use so far; the first event at a name tells whether the tree
  // held a file there.
  NameUse& Use(const Event& event) {
    auto [it, first] = out_.uses.try_emplace(event.path);
    // Set on the first event only. A tree file deleted and then created anew keeps stood true,
    // while stands goes to false and back to true.
    if (first) it->second.stood = it->second.stands = event.onDisk;
    return it->second;
  }

  // `standing` where a file stands at the name now, `otherwise` where none does.
  static NameUse& Step(NameUse& use, const char* standing, const char* otherwise) {
    const char* step = use.stands ? standing : otherwise;
    // Equal steps in a row are told once: two cuts give one "cut", while created, deleted, created
    // stays three steps.
    if (use.steps.empty() || use.steps.back() != step) use.steps.emplace_back(step);
    return use;
  }

  Temporary* TemporaryAt(const std::string& name, const PassPosition& at) {
    for (Temporary& temp : temps_) {
      if (temp.pass != at.pass || (temp.node >= 0 && temp.node != at.node) || temp.name != name)
        continue;
      // Only the first meeting counts, so a list temporary met at nodes 2 and 5 is reported at
      // node 2.
      if (temp.metAt < 0) temp.metAt = at.node;
      return &temp;
    }
    return nullptr;
  }

  void Closed(const Event& event, const PassPosition& at) {
    if (event.path == rewrite_ && event.bytes != nullptr) {
      // A rewrite differs from its list by the call lines in place of launch lines alone.
      NodeRow& row = Row(at);
      const std::string launch = LaunchLine(out_.programDir, at.node);
      const std::string call = CallLine(out_.programDir, at.node);
      // A rewrite no larger than its source counts as no growth; the unsigned subtraction would
      // otherwise wrap to a huge number.
      const std::uint64_t grown = event.size > sourceSize_ ? event.size - sourceSize_ : 0;
      // Each replaced line adds the difference in length, so the call line must be longer than the
      // launch line. With lines of 20 and 25 bytes, a list that grows from 400 to 410 bytes had 2
      // launch lines.
      row.launchLines = grown / (call.size() - launch.size());
      row.callLine = HoldsLine(*event.bytes, call);
      row.bareLineFeeds = BareLineFeed(*event.bytes);
      out_.launchLines += row.launchLines;
      // Cleared so that another close at this path, without a new creation, does not add the
      // launch lines again.
      rewrite_.clear();
      return;
    }
    // What is not found here, such as a temporary file of the later passes, needs no row.
    auto made = made_.find(event.path);
    if (made == made_.end()) return;
    // The row is that of the node at which the file was created, whatever the position is at the
    // close.
    NodeRow& row = Row(made->second.at);
    if (made->second.at.pass == 1) {
      row.list = made->second.name;
    } else if (made->second.at.pass == 2) {
      // The row tells the records in the file, the total below counts files; bytes short of a
      // whole record are dropped by the division.
      row.players = Count(event.size / sizeof(NewPlayerRecord), "record", "records");
      ++out_.players;
    } else {
      row.configuration = Count(event.size / sizeof(NewConfigRecord), "record", "records");
      ++out_.configurations;
    }
    // Without this a second close of the same file would count it twice in the totals.
    made_.erase(made);
  }

  Rehearsal& out_;
  std::vector<Temporary>& temps_;
  std::map<std::string, Made> made_;
  std::string rewrite_;
  std::uint64_t lastOpenedSize_ = 0, sourceSize_ = 0;
};

// The lists that NewParty.qvx may complete, as the upgrade weighed it where
// it stopped.
ListLeftover WeighedWhereItStopped() {
  TakeFailureCode();  // the stop's own, still pending
  // Weighing may stop the run again, which the host throws as End; the empty result then names no
  // lists.
  try {
    return WeighListLeftover();
  } catch (const End&) {
  }
  return {};
}

// Why a leftover that completes a list is not written into it.
std::string NotItsOwners(const ListLeftover& weighed) {
  // Needs at least one list in weighed.lists; only the first is named.
  const host::Owners& owners = weighed.owners;
  const std::string list = Visible(weighed.lists.front());
  return "it is " + owners.from + "'s, and " +
         (owners.intoMissing ? "the list " + list + " is gone from a directory of " + owners.into +
                                   "'s, in which " + owners.from + " may not create it"
                             : "the list " + list + " it completes is " + owners.into + "'s") +
         ": the upgrade writes it only where its owner could have written that list itself";
}

// A list rewritten without a launch line of the node changes nothing for it:
// the node would start 1.0 after the upgrade.
void TellWarnings(Rehearsal& out) {
  if (!out.nodeDirectories)
    out.warnings.push_back({-1, true, "no Quor<n> directory here: is this the game directory?"});
  for (const auto& [node, row] : out.nodes) {
    // No warning where no list was made, where launch lines were replaced, or where the call line
    // is there although none was, as in a list already converted.
    if (row.list.empty() || row.launchLines != 0 || row.callLine) continue;
    out.warnings.push_back({node, true,
                            row.bareLineFeeds
                                ? "no launch line: the list's lines end in LF alone, read as one"
                                : "no launch line for this node in the list"});
  }
}

// Whether the stop came where the temporary file is weighed: in its own
// pass, or, for a configuration's that stands alone, in pass 1, which reads
// the node's list from it.
bool StoppedAt(const Temporary& temp, const PassPosition& end) {
  if (temp.node >= 0 && temp.node != end.node) return false;
  return end.pass == temp.pass ||
         (temp.pass == 3 && end.pass == 1 && !Stands(ConfigTrigger(temp.node)));
}

// What the run did to a leftover goes before where it stopped: resumed, then cut, then a stop with
// 5 at the place that weighs it. A leftover that fits none of these is not reported.
void TellLeftovers(const std::vector<Temporary>& temps, Rehearsal& out, int endCode,
                   const PassPosition& end, const ListLeftover& weighed) {
  std::string lists;
  for (const std::string& list : weighed.lists)
    lists += (lists.empty() ? "" : ", ") + Visible(list);
  for (const Temporary& temp : temps) {
    if (!temp.stood) continue;
    Leftover left{temp.name, temp.pass, temp.metAt, {}, {}, {}};
    if (temp.resumed) {
      left.verdict = "complete copy to resume";
      left.because = "the upgrade takes it for the finished copy of the file it was made for";
      left.then = "copied back and deleted";
    } else if (temp.cut) {
      left.verdict = "partial";
      left.because = "the data stand whole in the file it is made from";
      left.then = "cut and refilled";
    } else if (endCode == 5 && StoppedAt(temp, end)) {
      // Reported where the run stopped, which may not be the file's own pass: a configuration's
      // temporary of node 2 weighed in pass 1 is listed under pass 1.
      left.pass = end.pass;
      left.node = end.node;
      const bool foreign = temp.pass == 1 && weighed.start == ConversionStart::FromLeftover &&
                           !weighed.ownersMayWrite;
      left.verdict = foreign ? "another owner's" : "undecidable";
      left.because = foreign ? NotItsOwners(weighed)
                     : temp.pass == 1 && !lists.empty()
                         ? "it may be the only complete copy of any of these lists: " + lists
                         : "it may hold the only complete copy of a file, and the upgrade "
                           "cannot tell which";
      left.then = foreign ? "the upgrade stops with 5 before it changes anything. Read what it "
                            "holds before you copy it over the list or delete it"
                          : "the upgrade stops with 5 before it changes anything. Compare it with "
                            "the files it may belong to (zelq-records) before you copy it over "
                            "one or delete it";
    } else {
      continue;
    }
    out.leftovers.push_back(left);
  }
}

}  // namespace

Rehearsal Rehearse(RehearsalHost& rehearsal) {
  Rehearsal out;
  out.programDir = UpperCased(ProgramDir());
  // Ends at the first directory found, as one is enough.
  for (int node = 0; node < kNodeCount && !out.nodeDirectories; ++node)
    out.nodeDirectories = IsDirectory(NodeDirUnder("", node));
  std::vector<Temporary> temps = Temporaries();
  Follower follower(out, temps);
  // std::ref makes the host call this very object instead of a copy, so the follower must live
  // until the observer is replaced.
  rehearsal.Start(std::ref(follower));
  int status = 0;
  std::string message;
  try {
    RunUpgrade();
  } catch (const End& end) {
    status = end.status;
    message = end.message;
  }
  const PassPosition end = CurrentPosition();
  // Must come before the next Start, as the weighing has to see the files as the stopped run left
  // them.
  const ListLeftover weighed =
      status == 5 && end.pass == 1 && temps.front().stood ? WeighedWhereItStopped() : ListLeftover{};
  // Drops the reference to the follower and the run's changes, so that the checks for leftovers
  // below see the tree as it stands.
  rehearsal.Start({});
  // A stop that the rehearsal could not grant: the system failed the step, or
  // the upgrade's own rules stopped it.
  if (status != 0) {
    const std::string step = StepOf(message);
    // Added after the refusals that were granted, so it is the last stop, the one that cutShort
    // speaks of.
    out.stops.push_back({end.pass, end.node, status, "",
                         CodeMeaning(status) + (step.empty() ? "" : " where " + step)});
  }
  out.cutShort = status != 0;
  out.inexact = rehearsal.Inexact();
  TellLeftovers(temps, out, status, end, weighed);
  TellWarnings(out);
  // A tree file deleted and then made anew lands in both sets; it is not new to the tree, so
  // touched wins.
  for (const std::string& path : out.touched) out.created.erase(path);
  return out;
}

}  // namespace zelq::check
