#include "memory/in_memory.hpp"

#include "testing/temp_dir.hpp"
#include "upgrade/dialogue.hpp"

namespace zelq::testing {

namespace fs = std::filesystem;
namespace memory = host::memory;

void LoadGame(const fs::path& game) {
  memory::Reset();
  const std::string root = kMemoryGame;
  memory::MakeDirectories(root);
  for (const auto& entry : fs::recursive_directory_iterator(game)) {
    const std::string path = root + "/" + fs::relative(entry.path(), game).string();
    if (entry.is_directory()) {
      memory::MakeDirectories(path);
    } else if (entry.is_regular_file() && entry.path().filename() != "zelq-upgrade") {
      memory::PutFile(path, ReadBytes(entry.path()));
    }
  }
  memory::SetCurrentDirectory(root);
  memory::SetProgram(root + "/zelq-upgrade");
}

MemoryRun RunInMemory(const memory::Fault& fault) {
  memory::StartRun(fault, "y");
  MemoryRun run;
  try {
    RunUpgrade();
  } catch (const memory::ProgramEnd& end) {
    run.status = end.status;
    run.message = end.message;
  }
  memory::Run ended = memory::FinishRun();
  run.allDone = ended.screen.find("All done!") != std::string::npos;
  run.calls = std::move(ended.calls);
  run.changes = std::move(ended.changes);
  return run;
}

memory::Files GameInMemory() { return memory::FilesBelow(kMemoryGame); }

Owners GameOwnersInMemory() {
  Owners owners;
  for (const auto& [path, owner] : memory::OwnersBelow(kMemoryGame))
    owners[path] = {owner.uid, owner.gid, owner.mode};
  return owners;
}

void GiveGameOwnersInMemory(const Owners& owners) {
  for (const auto& [path, owner] : owners)
    memory::SetOwner(std::string(kMemoryGame) + "/" + path, {owner.uid, owner.gid, owner.mode});
}

}  // namespace zelq::testing
