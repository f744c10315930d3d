#include "testing/process.hpp"

#include <cstdlib>
#include <thread>

namespace zelq::testing {

Ended RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                 std::string_view input) {
  Launch launch;
  launch.argv = argv;
  launch.directory = directory;
  Child child(launch);
  // Small inputs only: the pipe takes them whole before the program reads.
  child.Write(input);
  child.CloseInput();
  Ended ended;
  while (child.Read(ended.output, -1)) {
  }
  // Its output has ended: the program ends too, however long it took.
  ended.status = child.Wait([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); },
                            std::chrono::hours(1));
  ended.peakKib = child.peakKib();
  return ended;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace zelq::testing
