// The whole upgrade in the test's own process, on the memory host: game trees
// put in memory as the sample tree maker made them on disk, the program run
// with the answer Y, and what it left read back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/host/memory/control.hpp"
#include "testing/owners.hpp"

namespace zelq::testing {

// Where a game lies in memory: the program directory reads C:\GAME\.
inline constexpr const char* kMemoryGame = "/drive_c/GAME";

// Every file below `game` on disk into the memory tree at kMemoryGame, as
// flushed; the current directory and the program there.
void LoadGame(const std::filesystem::path& game);

struct MemoryRun {
  int status = 0;        // -1 after a kill or a power cut
  std::string message;   // the failure message
  bool allDone = false;  // the closing lines were shown
  std::vector<host::memory::Call> calls;
  std::vector<bool> changes;  // after each call, as the memory host tells
};

MemoryRun RunInMemory(const host::memory::Fault& fault = {});

// The game's files as they stand in memory.
host::memory::Files GameInMemory();
// Their owners and permissions, and to give them others.
Owners GameOwnersInMemory();
void GiveGameOwnersInMemory(const Owners& owners);

}  // namespace zelq::testing
