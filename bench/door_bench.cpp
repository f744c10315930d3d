// What the door costs: one indirect call per door call. The same FileSeek on
// an open file (one lseek) through the door, on the host object, and as the
// POSIX host's own function, which the object passes to.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/host/files.hpp"
#include "support/host/host.hpp"
#include "support/host/posix/door.hpp"

namespace fs = std::filesystem;
namespace host = zelq::host;

namespace {

// A file of one byte, open for reading, in a directory of its own.
struct OpenFile {
  fs::path root;
  host::FileHandle handle = host::kNoFile;
  OpenFile() {
    root = fs::temp_directory_path() / ("zelq-door-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    std::ofstream(root / "SEEK.DAT") << 'x';
    fs::current_path(root);
    if (host::FileOpen("SEEK.DAT", host::Access::Read, handle) != 0) std::abort();
  }
  ~OpenFile() {
    host::FileClose(handle);
    fs::remove_all(root);
  }
};

OpenFile& TheFile() {
  static OpenFile file;
  return file;
}

void SeekThroughTheDoor(benchmark::State& state) {
  const host::FileHandle handle = TheFile().handle;
  std::int64_t position = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(host::FileSeek(handle, 0, host::SeekFrom::Current, position));
  }
}

void SeekOnTheHostObject(benchmark::State& state) {
  const host::FileHandle handle = TheFile().handle;
  host::RealHost& system = host::SystemHost();
  std::int64_t position = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(system.FileSeek(handle, 0, host::SeekFrom::Current, position));
  }
}

void SeekInTheHostItself(benchmark::State& state) {
  const host::FileHandle handle = TheFile().handle;
  std::int64_t position = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(host::posix::FileSeek(handle, 0, host::SeekFrom::Current, position));
  }
}

}  // namespace

BENCHMARK(SeekThroughTheDoor);
BENCHMARK(SeekOnTheHostObject);
BENCHMARK(SeekInTheHostItself);

int main(int argc, char** argv) {
  host::Use(host::SystemHost());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
