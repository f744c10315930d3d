// DOS names on the memory tree, by the rules of the POSIX host: `\` and `/`
// separate, letter case does not count and the first entry in byte order of
// those that differ only in case is the one reached, Z: is the root and a
// drive_<letter> directory above the program is that drive.
#include <algorithm>

#include "memory/host/machine.hpp"

namespace zelq::testing::memory {
namespace {

constexpr std::size_t kLongestName = 255;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveDirectory(const std::string& name) {
  std::string folded = host::UpperCased(name);
  return folded.size() == 7 && folded.starts_with("DRIVE_") && folded[6] >= 'A' && folded[6] <= 'Z';
}

// The first entry that `name` reaches in `directory`, or none.
const std::pair<const std::string, NodeRef>* Find(const Node& directory, std::string_view name) {
  auto folded = directory.entries.find(host::UpperCased(name));
  return folded == directory.entries.end() ? nullptr : &*folded->second.begin();
}

const std::vector<Drive>& Drives(Machine& state) {
  if (!state.drives.empty()) return state.drives;
  state.drives.push_back({'Z', {}});
  const std::vector<std::string>& program = state.program;
  for (std::size_t i = program.size() - std::min<std::size_t>(program.size(), 1); i-- > 0;) {
    if (!IsDriveDirectory(program[i])) continue;
    NodeRef parent = state.root;
    for (std::size_t k = 0; k < i && parent; ++k) {
      auto entry = Find(*parent, program[k]);
      parent = entry ? entry->second : nullptr;
    }
    if (!parent) break;
    std::vector<std::string> base(program.begin(), program.begin() + static_cast<long>(i));
    for (const auto& [folded, names] : parent->entries) {
      const auto& [name, node] = *names.begin();
      if (!node->directory || !IsDriveDirectory(name)) continue;
      std::vector<std::string> root = base;
      root.push_back(name);
      state.drives.push_back({host::UpperCased(name)[6], root});
    }
    break;
  }
  return state.drives;
}

bool Within(const std::vector<std::string>& path, const std::vector<std::string>& root) {
  return path.size() >= root.size() && std::equal(root.begin(), root.end(), path.begin());
}

// The drive that holds `path`: the one with the longest root above it.
const Drive& DriveOf(Machine& m, const std::vector<std::string>& path) {
  const Drive* best = &Drives(m).front();
  for (const Drive& drive : Drives(m)) {
    if (Within(path, drive.root) && drive.root.size() > best->root.size()) best = &drive;
  }
  return *best;
}

}  // namespace

int Locate(Machine& state, std::string_view name, Place& place) {
  if (name.size() > kLongestName) return 3;
  const std::vector<std::string>* root = &DriveOf(state, state.currentDirectory).root;
  bool onCurrentDrive = true;
  if (name.size() >= 2 && name[1] == ':') {
    char letter = host::UpperLetter(name[0]);
    auto drive = std::find_if(Drives(state).begin(), Drives(state).end(),
                              [&](const Drive& d) { return d.letter == letter; });
    if (drive == Drives(state).end()) return 3;
    root = &drive->root;
    onCurrentDrive = Within(state.currentDirectory, *root);
    name.remove_prefix(2);
  }
  const std::vector<std::string>& start =
      (!name.empty() && IsSeparator(name[0])) || !onCurrentDrive ? *root : state.currentDirectory;
  // Kept from look-up to look-up: a run makes thousands of them.
  std::vector<std::string_view>& path = state.lookUp.path;
  path.assign(start.begin(), start.end());
  const std::size_t floor = root->size();
  std::vector<std::string_view>& parts = state.lookUp.parts;
  parts.clear();
  while (!name.empty()) {
    auto separator = std::find_if(name.begin(), name.end(), IsSeparator);
    std::string_view part = name.substr(0, static_cast<std::size_t>(separator - name.begin()));
    if (!part.empty()) parts.push_back(part);
    name.remove_prefix(std::min(name.size(), part.size() + 1));
  }
  if (parts.empty() || parts.back() == "." || parts.back() == "..") return 3;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    // At the root of its drive, .. stays there.
    if (parts[i] == "..") {
      if (path.size() > floor) path.pop_back();
      continue;
    }
    path.emplace_back(parts[i]);
  }
  const NodeRef* at = &state.root;
  place.path.clear();
  for (std::string_view component : path) {
    auto entry = Find(**at, component);
    if (!entry || !entry->second->directory) return 3;
    place.path.push_back(entry->first);
    at = &entry->second;
  }
  place.directory = *at;
  auto folded = (*at)->entries.find(host::UpperCased(parts.back()));
  auto entry = folded == (*at)->entries.end() ? nullptr : &*folded->second.begin();
  place.name = entry ? entry->first : std::string(parts.back());
  place.node = entry ? entry->second : nullptr;
  place.matches = entry ? folded->second.size() : 0;
  return 0;
}

std::string DosProgramPath(Machine& m) {
  const std::vector<std::string>& program = m.program;
  const Drive& drive = DriveOf(m, program);
  std::string path = std::string(1, drive.letter) + ":";
  for (std::size_t i = drive.root.size(); i < program.size(); ++i) path += "\\" + program[i];
  return path;
}

}  // namespace zelq::testing::memory
