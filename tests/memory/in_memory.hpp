// The whole upgrade in the test's own process, on the memory host: game trees
// put in memory as the sample tree maker made them on disk, the program run
// with the answer Y through a fault host, and what it left read back.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "memory/host/memory_host.hpp"
#include "testing/fault_host.hpp"
#include "testing/owners.hpp"

namespace zelq::testing {

// Where a game lies in memory: the program directory reads C:\GAME\.
inline constexpr const char* kMemoryGame = "/drive_c/GAME";

// Every file below `game` on disk into the memory tree at kMemoryGame, as
// flushed; the current directory and the program there.
void LoadGame(MemoryHost& memory, const std::filesystem::path& game);

struct MemoryRun {
  int status = 0;        // -1 after a kill or a power cut
  std::string message;   // the failure message
  std::string screen;    // all the console showed
  bool allDone = false;  // the upgrade's closing lines were shown
  std::vector<Call> calls;
  std::vector<bool> changes;  // after each call, as the memory host tells
  bool ended = false;         // the armed kill or power cut came
};

// One process that runs `program` with the memory host behind the door and
// the fault host around it, `keys` for its console; `keeps` for a power cut.
// The memory host stays behind the door after it.
MemoryRun RunProgramInMemory(MemoryHost& memory, const std::function<void()>& program,
                             const Fault& fault = {}, Keeps keeps = Keeps::None,
                             std::string_view keys = "");
// The upgrade, answered Y.
MemoryRun RunInMemory(MemoryHost& memory, const Fault& fault = {}, Keeps keeps = Keeps::None);

// The game's files as they stand in memory, and their owners and permissions.
Files GameInMemory(const MemoryHost& memory);
Owners GameOwnersInMemory(const MemoryHost& memory);
void GiveGameOwnersInMemory(MemoryHost& memory, const Owners& owners);

}  // namespace zelq::testing
