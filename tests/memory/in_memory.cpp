/*
 * Copies a game from disk into the memory tree, runs a program on it and gathers what came of the
 * run. Each run puts a new fault host between the program and the memory host, and takes the
 * program's end as an exception. The tree is not reset between runs, so a test can run again on
 * what a kill or a power cut left.
 */
#include "memory/in_memory.hpp"

#include "testing/program_end.hpp"
#include "testing/temp_dir.hpp"
#include "upgrade/dialogue.hpp"

namespace zelq::testing {

namespace fs = std::filesystem;

void LoadGame(MemoryHost& memory, const fs::path& game) {
  const std::string root = kMemoryGame;
  memory.MakeDirectories(root);
  for (const auto& entry : fs::recursive_directory_iterator(game)) {
    const std::string path = root + "/" + fs::relative(entry.path(), game).string();
    if (entry.is_directory()) {
      // Made here too, so that empty directories are not lost.
      memory.MakeDirectories(path);
    } else if (entry.is_regular_file() && entry.path().filename() != "zelq-upgrade") {
      memory.PutFile(path, ReadBytes(entry.path()));
    }
  }
  memory.SetCurrentDirectory(root);
  memory.SetProgram(root + "/zelq-upgrade");
}

MemoryRun RunProgramInMemory(MemoryHost& memory, const std::function<void()>& program,
                             const Fault& fault, Keeps keeps, std::string_view keys) {
  FaultHost faults(memory, fault,
                   {[&] { memory.CutPower(keeps); }, [&] { return memory.Changes(); },
                    [&](host::FileHandle handle) { memory.WriteFailed(handle); }});
  memory.OnStep([&] { faults.Step(); });
  host::Use(faults);
  memory.StartProgram(keys);
  MemoryRun run;
  // A program that simply returns leaves the status at 0 and the message empty.
  try {
    program();
  } catch (const ProgramEnd& end) {
    run.status = end.status;
    run.message = end.message;
  }
  run.screen = memory.EndProgram();
  host::Use(memory);
  // The step refers to the fault host, which dies with this function, so it is taken off here.
  memory.OnStep({});
  run.calls = faults.Calls();
  run.changes = faults.Changes();
  run.ended = faults.Ended();
  return run;
}

MemoryRun RunInMemory(MemoryHost& memory, const Fault& fault, Keeps keeps) {
  MemoryRun run = RunProgramInMemory(memory, RunUpgrade, fault, keeps, "y");
  run.allDone = run.screen.find("All done!") != std::string::npos;
  return run;
}

Files GameInMemory(const MemoryHost& memory) { return memory.FilesBelow(kMemoryGame); }

Owners GameOwnersInMemory(const MemoryHost& memory) { return memory.OwnersBelow(kMemoryGame); }

void GiveGameOwnersInMemory(MemoryHost& memory, const Owners& owners) {
  // Paths are relative to the game, and each must stand in the tree.
  for (const auto& [path, owner] : owners)
    memory.SetOwner(std::string(kMemoryGame) + "/" + path, owner);
}

}  // namespace zelq::testing
