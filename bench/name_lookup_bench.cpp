// The cost of one existence test against a plain stat of the exact name, in a
// directory of 10,000 entries: matching without regard to case must not read
// the directory for every name.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/host/host.hpp"
#include "support/paths.hpp"

namespace fs = std::filesystem;

namespace {

constexpr zelq::Step kBenched{"the bench,", "looks for", "a name"};

struct Tree {
  fs::path root;
  Tree() {
    root = fs::temp_directory_path() / ("zelq-bench-" + std::to_string(getpid()));
    fs::create_directories(root / "QUOR7");
    for (int i = 0; i < 10000; ++i) std::ofstream(root / ("FILE" + std::to_string(i) + ".DAT"));
    std::ofstream(root / "QUOR7" / "QUORVEX.CFG");
    fs::current_path(root);
    // Let the directories' last change fall behind the file system's clock tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~Tree() { fs::remove_all(root); }
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

void StatExactName(benchmark::State& state) {
  TheTree();
  struct stat st;
  for (auto _ : state) benchmark::DoNotOptimize(stat("QUOR7/QUORVEX.CFG", &st));
}

void FileExistsAnySpelling(benchmark::State& state) {
  TheTree();
  for (auto _ : state) benchmark::DoNotOptimize(zelq::FileExists<kBenched>("Quor7\\Quorvex.cfg"));
}

void StatExactNameInBigDirectory(benchmark::State& state) {
  TheTree();
  struct stat st;
  for (auto _ : state) benchmark::DoNotOptimize(stat("FILE5000.DAT", &st));
}

void FileExistsInBigDirectory(benchmark::State& state) {
  TheTree();
  for (auto _ : state) benchmark::DoNotOptimize(zelq::FileExists<kBenched>("file5000.dat"));
}

void FileExistsMissingInBigDirectory(benchmark::State& state) {
  TheTree();
  for (auto _ : state) benchmark::DoNotOptimize(zelq::FileExists<kBenched>("Quor8\\Quorvex.cfg"));
}

}  // namespace

BENCHMARK(StatExactName);
BENCHMARK(FileExistsAnySpelling);
BENCHMARK(StatExactNameInBigDirectory);
BENCHMARK(FileExistsInBigDirectory);
BENCHMARK(FileExistsMissingInBigDirectory);

int main(int argc, char** argv) {
  zelq::host::Use(zelq::host::SystemHost());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
