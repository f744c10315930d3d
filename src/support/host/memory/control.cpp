/*
 * Lets a test save and restore the imagined machine, arm one fault or meddling change, and log a
 * run. Enter is the centre: calls through the door report to it, and it numbers each, then lets it
 * go on, fails it or ends the program by a throw. All share the state of TheMachine, so Restore
 * comes before MeddleAt and StartRun, and FinishRun takes the log.
 */
#include "support/host/memory/control.hpp"

#include <utility>

#include "support/host/memory/tree.hpp"

namespace zelq::host::memory {

struct Snapshot {
  Machine state;
};

namespace {

// A node's copy, once per node, so that what stands and what is flushed
// keep sharing what they shared.
using Copies = std::map<const Node*, NodeRef>;

NodeRef Copy(const NodeRef& node, Copies& copies);

Entries CopyEntries(const Entries& entries, Copies& copies) {
  Entries copied;
  for (const auto& [folded, names] : entries) {
    for (const auto& [name, node] : names) copied[folded][name] = Copy(node, copies);
  }
  return copied;
}

// The copy is noted before its entries are followed, so a node met again, in `entries` or
// `flushedEntries`, gets the same copy.
NodeRef Copy(const NodeRef& node, Copies& copies) {
  auto done = copies.find(node.get());
  if (done != copies.end()) return done->second;
  auto copy = std::make_shared<Node>(*node);
  copies[node.get()] = copy;
  copy->entries = CopyEntries(node->entries, copies);
  copy->flushedEntries = CopyEntries(node->flushedEntries, copies);
  return copy;
}

Machine Copied(const Machine& state) {
  Machine copy;
  Copies copies;
  copy.root = Copy(state.root, copies);
  copy.currentDirectory = state.currentDirectory;
  copy.program = state.program;
  copy.identity = state.identity;
  copy.unnamedFiles = state.unnamedFiles;
  return copy;
}

}  // namespace

std::shared_ptr<Snapshot> Save() {
  return std::make_shared<Snapshot>(Snapshot{Copied(TheMachine())});
}

// Copies again, so one snapshot serves many restores; open files, keys and an armed fault are not
// carried over.
void Restore(const std::shared_ptr<Snapshot>& snapshot) { TheMachine() = Copied(snapshot->state); }

const char* CallName(Call call) {
  static const char* const kNames[] = {"Attributes",     "Open",     "Create",      "Read",
                                       "Write",          "Seek",     "Close",       "Erase",
                                       "EraseIfPresent", "Lock",     "ListLock",    "ProgramPath",
                                       "CreateStep"};
  return kNames[static_cast<int>(call)];
}

// Leaves `meddle` alone, since MeddleAt may have set it already for this run.
void StartRun(const Fault& fault, std::string_view keys) {
  Machine& state = TheMachine();
  state.open.clear();
  state.drives.clear();
  state.fault = fault;
  state.run = Run();
  state.keys = keys;
}

void MeddleAt(long call, std::function<void()> change) {
  TheMachine().meddle = {call, std::move(change)};
}

Run FinishRun() {
  Machine& state = TheMachine();
  state.open.clear();
  state.fault = Fault();
  state.meddle = {};
  return std::exchange(state.run, Run());
}

// Steps count too: with Open as call 1 and Create from that model over a sole-link file as call 2,
// the owner step is 3 and the mode step 4.
int Enter(Call call) {
  Machine& state = TheMachine();
  state.run.calls.push_back(call);
  state.run.changes.push_back(false);
  if (state.meddle.call == static_cast<long>(state.run.calls.size())) state.meddle.change();
  const Fault& fault = state.fault;
  if (fault.kind == Fault::Kind::None || fault.call != static_cast<long>(state.run.calls.size()))
    return 0;
  if (fault.kind == Fault::Kind::Fail) return fault.code;
  if (fault.kind == Fault::Kind::Change) {
    if (NodeRef file = Found(fault.path)) {
      CutToZero(*file);
      WriteAt(*file, 0, fault.bytes);
    }
    return 0;
  }
  // A kill leaves what the system holds in its cache; a power cut what the disk holds.
  if (fault.kind == Fault::Kind::Cut) CutPower(fault.keeps);
  state.run.cut = true;
  throw ProgramEnd{-1, {}};
}

// Marks the latest call; before a run's first call there is none to mark.
void Changed() {
  std::vector<bool>& changes = TheMachine().run.changes;
  if (!changes.empty()) changes.back() = true;
}

}  // namespace zelq::host::memory
