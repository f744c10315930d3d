// The cost of a whole upgrade: the real program, run headless on fresh copies
// of sample trees, against the floor program that makes only the system calls
// the design requires; the cost of crowded directories; the peak memory as the
// player files grow, of the upgrade and of zelq-check's rehearsal. Prints
// Markdown tables.
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runs.hpp"
#include "trees.hpp"

using namespace zelq::bench;

namespace {

constexpr const char* kUsage = R"(usage: zelq-upgrade-bench [options]

  --tmpfs          work in /dev/shm, where a flush costs nothing (default: a
                   directory under $TMPDIR or /var/tmp, on disk)
  --runs N         timed runs of each program per tree (default 5)
  --only SECTIONS  comma-separated among trees, names, crowded, tar, memory,
                   wine, check (default trees, names, crowded, tar, memory;
                   wine only with --windows; check writes trees of up to
                   8.3 GB, one at a time; tar takes the --trees)
  --trees LIST     the trees to time, as NODESxPLAYERS,... (default
                   1x100,1x10000,1x100000,16x100,16x10000,256x100)
  --no-strace      leave out the system call counts
  --program PATH   the program to measure (default: the one built with this)
  --windows EXE    also time this Windows build under Wine against the
                   program (a Wine server for $WINEPREFIX kept running)
  --wine PATH      the Wine loader (default /usr/lib/wine/wine64)
  --verbose        every timed run on standard error
)";

// The printed headings and table labels spell this number out, so they must change with it.
constexpr int kCrowd = 10'000;

// The section names are matched as plain strings in main, and a name that matches none there
// selects nothing.
struct Options {
  bool tmpfs = false;
  int runs = 5;
  std::set<std::string> sections{"trees", "names", "crowded", "tar", "memory"};
  std::vector<Shape> trees{{1, 100},  {1, 10'000},  {1, 100'000},
                           {16, 100}, {16, 10'000}, {256, 100}};
  bool strace = true;
  bool verbose = false;
  std::string program = ZELQ_UPGRADE_BINARY;
  std::string windowsProgram;  // empty: no Windows build to time
  std::string wine = "/usr/lib/wine/wine64";
};

// Handed to each section. `work` stays empty until StartBench has succeeded, which is how main
// knows whether there is a directory to remove.
struct Bench {
  Options options;
  fs::path work;    // everything the benchmark writes
  fs::path runDir;  // where each upgrade runs
  // Where strace leaves its summary; it lies beside the run directory, not in it, so it never
  // becomes part of a tree.
  std::string scratch;
};

// Options take effect from left to right, and --only replaces the whole set: "--only trees
// --windows X" runs trees and wine, while "--windows X --only trees" runs trees alone.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--tmpfs") {
      options.tmpfs = true;
    } else if (arg == "--runs" && i + 1 < argc) {
      // Text that is no number reads as 0 and is raised to 1, so the medians and ranges have at
      // least one run to work on.
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--only" && i + 1 < argc) {
      options.sections.clear();
      std::stringstream list(argv[++i]);
      for (std::string section; std::getline(list, section, ',');) options.sections.insert(section);
    } else if (arg == "--trees" && i + 1 < argc) {
      options.trees.clear();
      std::stringstream list(argv[++i]);
      for (std::string tree; std::getline(list, tree, ',');) {
        Shape shape{};
        // "16x100" fills both fields; "16" fills one and is refused. The upper limit matches the
        // floor program, which visits nodes 0 to 255.
        if (std::sscanf(tree.c_str(), "%dx%ld", &shape.nodes, &shape.players) != 2 ||
            shape.nodes < 1 || shape.nodes > 256 || shape.players < 0) {
          std::fprintf(stderr, "zelq-upgrade-bench: bad tree %s\n", tree.c_str());
          std::exit(2);
        }
        options.trees.push_back(shape);
      }
    } else if (arg == "--program" && i + 1 < argc) {
      options.program = fs::absolute(argv[++i]).string();
    } else if (arg == "--windows" && i + 1 < argc) {
      options.windowsProgram = fs::absolute(argv[++i]).string();
      options.sections.insert("wine");
    } else if (arg == "--wine" && i + 1 < argc) {
      options.wine = argv[++i];
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--no-strace") {
      options.strace = false;
    } else {
      // An option that lacks its value also ends here, because each such test asks for a following
      // argument.
      std::fputs(kUsage, arg == "--help" ? stdout : stderr);
      std::exit(arg == "--help" ? 0 : 2);
    }
  }
  return options;
}

// Goes into the heading of the results, since the cost of a flush depends on it; a type not named
// here is shown by its number.
std::string FileSystemOf(const fs::path& dir) {
  struct statfs info {};
  if (statfs(dir.c_str(), &info) != 0) return "unknown";
  if (info.f_type == 0xEF53) return "ext4";
  if (info.f_type == 0x01021994) return "tmpfs";
  char text[32];
  std::snprintf(text, sizeof text, "type 0x%lx", static_cast<unsigned long>(info.f_type));
  return text;
}

// Makes the benchmark's own directory and prints the conditions of the measurement. The run
// directory itself is not made here: FreshCopy or MakeTemplate creates it anew for each use.
Bench StartBench(const Options& options) {
  Bench bench;
  bench.options = options;
  const char* tmp = std::getenv("TMPDIR");
  // --tmpfs wins over $TMPDIR, and an empty $TMPDIR counts as unset.
  std::string base = options.tmpfs ? "/dev/shm" : tmp != nullptr && *tmp ? tmp : "/var/tmp";
  std::string pattern = base + "/zelq-bench-XXXXXX";
  // mkdtemp writes the final name into `pattern`, which is why the string is passed as writable
  // data.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp in " + base);
  // Links are resolved so that this path, which goes into the launch lines and to the floor, is
  // the one a child gets when it asks for its current directory.
  bench.work = fs::canonical(pattern);
  fs::create_directories(bench.work / "run");
  // "game" has a parent of its own with nothing else in it, so the templates and results under
  // `work` do not crowd the directory above the program.
  bench.runDir = bench.work / "run" / "game";
  bench.scratch = (bench.work / "strace.txt").string();
  std::printf("%ld cores online; work in %s (%s); %d timed runs per case; medians.\n\n",
              sysconf(_SC_NPROCESSORS_ONLN), bench.work.c_str(), FileSystemOf(bench.work).c_str(),
              options.runs);
  return bench;
}

std::string Label(const Shape& shape) {
  return std::to_string(shape.nodes) + " x " + std::to_string(shape.players);
}

// The configuration record counts too: 16 x 100 gives 16 * 101 = 1616 records.
long Records(const Shape& shape) { return shape.nodes * (shape.players + 1); }

// Relative to the run directory, where FreshCopy has put the program under this name.
std::vector<std::string> ProgramCommand() { return {"./zelq-upgrade"}; }

// The floor runs from where it was built and is told the directory, which it requires to be
// absolute. FreshCopy still puts the program into its tree, so both results hold the same files
// when compared.
std::vector<std::string> FloorCommand(const Bench& bench) {
  return {ZELQ_FLOOR_BINARY, bench.runDir.string()};
}

// One run on a fresh copy; a run that does not end as an upgrade should is no figure.
Run Measure(const Bench& bench, const fs::path& templateDir, const fs::path& runDir,
            const std::vector<std::string>& command) {
  // The copy, its flush and the rest after it lie outside the measured time, as RunHeadless starts
  // its clock just before the fork.
  FreshCopy(templateDir, runDir, bench.options.program);
  Run run = RunHeadless(command, runDir);
  if (bench.options.verbose)
    std::fprintf(stderr, "%s: %.4f s wall, %.4f s processor, %ld KiB\n", command[0].c_str(),
                 run.seconds, run.cpuSeconds, run.peakKib);
  // The exit status alone is not enough: the closing message must be there as well. The exception
  // carries the first 200 bytes of the output, enough to see how far the run got.
  if (run.status != 0 || run.output.find("All done!") == std::string::npos)
    throw std::runtime_error(command[0] + " failed in " + runDir.string() + " with status " +
                             std::to_string(run.status) + ": " + run.output.substr(0, 200));
  return run;
}

// The floor must do the program's work, or the ratio means nothing.
// Returns the program's run, which tells how long the tree takes.
Run CheckSameWork(const Bench& bench, const fs::path& templateDir) {
  // The floor must run at the same path as the program, because the template's launch lines name
  // that path. So the program's result is moved aside first, by a rename within the work
  // directory.
  Run run = Measure(bench, templateDir, bench.runDir, ProgramCommand());
  fs::path programResult = bench.work / "program-result";
  fs::remove_all(programResult);
  fs::rename(bench.runDir, programResult);
  Measure(bench, templateDir, bench.runDir, FloorCommand(bench));
  std::string difference = TreeDifference(programResult, bench.runDir);
  // Removed before the outcome is looked at, so that it does not stay behind in either case.
  fs::remove_all(programResult);
  if (!difference.empty()) throw std::runtime_error("program and floor differ: " + difference);
  return run;
}

// Short runs are the most disturbed by other work on the machine, and cheap:
// they get three times as many.
int Repetitions(const Bench& bench, double seconds) {
  // With 5 runs asked for, a tree that takes 0.1 s gets 15, and one that takes 0.25 s or more gets
  // 5.
  return seconds < 0.25 ? 3 * bench.options.runs : bench.options.runs;
}

// Runs made one right after the other meet the same spell of the machine, so
// the median of their ratios is steadier than the ratio of the medians.
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
  // Entries with the same index must come from the same round. For {2, 6, 3} and {1, 2, 3} the
  // ratios are 2, 3 and 1, so the result is 2, while the medians by themselves would give 3 / 2 =
  // 1.5.
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  return Median(ratios);
}

// System calls per record, from a run of its own on a fresh copy, since tracing would spoil a
// timed one. "-" means that counting was turned off, "?" that strace gave no count; 3232 calls for
// 1616 records give "2.00".
std::string Calls(const Bench& bench, const fs::path& templateDir,
                  const std::vector<std::string>& command, long records) {
  if (!bench.options.strace) return "-";
  FreshCopy(templateDir, bench.runDir, bench.options.program);
  long calls = CountSystemCalls(command, bench.runDir, bench.scratch);
  if (calls < 0) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f",
                static_cast<double>(calls) / static_cast<double>(records));
  return text;
}

// Per program: each timed run's wall and processor time and peak memory.
struct Samples {
  // The three lists grow together, so one index means one run in all of them.
  std::vector<double> wall, cpu, peak;
  void Add(const Run& run) {
    wall.push_back(run.seconds);
    cpu.push_back(run.cpuSeconds);
    peak.push_back(static_cast<double>(run.peakKib));
  }
};

// Eleven columns, in the order in which FloorRow prints them. The text opens and closes with a
// bar, so a section can put its own columns before and after it.
constexpr const char* kFloorColumns =
    "| runs | program s | floor s | program / floor | range | processor time program / floor | "
    "records/s | syscalls/record program | syscalls/record floor | peak KiB program | peak KiB "
    "floor |";

// The program against the floor on one tree, as the columns of kFloorColumns;
// `peak` is the program's median peak.
std::string FloorRow(const Bench& bench, const Shape& shape, double& peak) {
  fs::path templateDir = bench.work / "template";
  MakeTemplate(ZELQ_SAMPLE_TREE, templateDir, shape, bench.runDir);
  // The comparison comes before any timing: it stops the benchmark if the results differ, and its
  // program run tells how many repetitions this tree gets. That run is not among the samples.
  int runs = Repetitions(bench, CheckSameWork(bench, templateDir).seconds);
  Samples program, floor;
  for (int i = 0; i < runs; ++i) {
    // Alternate which goes first, so that slow spells of the machine fall on both.
    for (bool isProgram : {i % 2 == 0, i % 2 != 0}) {
      // Even rounds run the program first, odd rounds the floor. Each round adds one sample to
      // either side, which is what lets the ratios below pair them by index.
      auto command = isProgram ? ProgramCommand() : FloorCommand(bench);
      (isProgram ? program : floor).Add(Measure(bench, templateDir, bench.runDir, command));
    }
  }
  // Kept as a list, since the range needs the lowest and highest ratio and not just the median.
  std::vector<double> ratios;
  for (int i = 0; i < runs; ++i) ratios.push_back(program.wall[i] / floor.wall[i]);
  auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  long records = Records(shape);
  // Traced after the timed rounds, each command on another fresh copy.
  std::string programCalls = Calls(bench, templateDir, ProgramCommand(), records);
  std::string floorCalls = Calls(bench, templateDir, FloorCommand(bench), records);
  double programTime = Median(program.wall);
  // Also handed back to the caller, as CrowdedSection sets it against the plain tree's peak.
  peak = Median(program.peak);
  char row[512];
  std::snprintf(row, sizeof row,
                "| %d | %.4f | %.4f | %.2f | %.2f-%.2f | %.2f | %.0f | %s | %s | %.0f | %.0f |",
                runs, programTime, Median(floor.wall), Median(ratios), *low, *high,
                MedianRatio(program.cpu, floor.cpu), static_cast<double>(records) / programTime,
                programCalls.c_str(), floorCalls.c_str(), peak, Median(floor.peak));
  fs::remove_all(templateDir);
  return row;
}

// One row per tree of --trees, each printed once FloorRow has finished with it.
void TreesSection(const Bench& bench) {
  std::puts(
      "Program against floor (tree: nodes x player records per node; one configuration "
      "record per node; command list of 512 lines). Times are medians; a ratio is the median "
      "of the ratios of a program run and the floor run next to it, in wall time (the goal's "
      "measure) and in the processor time of the child, which other work on the machine "
      "disturbs less.\n");
  std::printf("| tree | records %s\n", kFloorColumns);
  std::puts("|---|---|---|---|---|---|---|---|---|---|---|---|---|");
  for (const Shape& shape : bench.options.trees) {
    double peak = 0;
    std::string row = FloorRow(bench, shape, peak);
    std::printf("| %s | %ld %s\n", Label(shape).c_str(), Records(shape), row.c_str());
    // Large trees take long: the flush shows each finished row at once, even when the output goes
    // to a file or a pipe.
    std::fflush(stdout);
  }
  std::puts("");
}

// Directories that hold many other entries: the game directory (a BBS
// directory often does) and each node's. The floor knows its names and does
// not look them up, so the ratio shows what finding them costs; the peak is
// also set against the plain tree's.
void CrowdedSection(const Bench& bench) {
  std::puts(
      "Crowded directories against the floor (16 nodes x 100 player records; other empty "
      "files in the game directory, or in each node directory):\n");
  std::printf("| other entries %s peak / plain tree's |\n", kFloorColumns);
  std::puts("|---|---|---|---|---|---|---|---|---|---|---|---|---|");
  // Zero means not set yet. The first row sets it, so the uncrowded tree must stay first in the
  // list; its own last column is then 1.00.
  double plain = 0;
  // In each shape the third number is files in the game directory and the fourth files in each
  // node directory, so the last row makes 16 * 10,000 = 160,000 extra files.
  struct Crowd {
    const char* label;
    Shape shape;
  } crowds[] = {{"none", {16, 100}},
                {"1,000 in the game directory", {16, 100, 1'000}},
                {"10,000 in the game directory", {16, 100, 10'000}},
                {"50,000 in the game directory", {16, 100, 50'000}},
                {"10,000 in each node directory", {16, 100, 0, 10'000}}};
  for (const Crowd& crowd : crowds) {
    double peak = 0;
    std::string row = FloorRow(bench, crowd.shape, peak);
    if (plain == 0) plain = peak;
    std::printf("| %s %s %.2f |\n", crowd.label, row.c_str(), peak / plain);
    std::fflush(stdout);
  }
  std::puts("");
}

// zelq-check rehearses the run's reads of the tree and changes nothing: set
// against an archive of the same tree written to a pipe, the least that
// reads every file whole.
void TarSection(const Bench& bench) {
  std::puts(
      "zelq-check against `tar -cf - .` of the same tree (output read and dropped); a ratio "
      "is the median of the ratios of runs next to each other:\n");
  std::puts("| tree | records | runs | zelq-check s | tar s | check / tar | range | peak KiB check |");
  std::puts("|---|---|---|---|---|---|---|---|");
  for (const Shape& shape : bench.options.trees) {
    // Made straight in the run directory, without a template or copies, because neither command
    // changes the tree; all rounds read the same files.
    MakeTemplate(ZELQ_SAMPLE_TREE, bench.runDir, shape, bench.runDir);
    // A run counts only if it exits with 0 and reports that the upgrade would go through; a check
    // that stopped early would look too fast.
    auto check = [&bench] {
      Run run = RunHeadless({ZELQ_CHECK_BINARY}, bench.runDir.string());
      if (run.status != 0 || run.output.find("would go through") == std::string::npos)
        throw std::runtime_error("zelq-check in " + bench.runDir.string() + ": " + run.output);
      return run;
    };
    auto tar = [&bench] {
      // The archive is as large as the tree. It is read to keep tar going but not kept, as it
      // would otherwise pile up in this process.
      Run run = RunHeadless({"tar", "-cf", "-", "."}, bench.runDir.string(), false);
      if (run.status != 0) throw std::runtime_error("tar in " + bench.runDir.string());
      return run;
    };
    // This first check is untimed: it sets the number of rounds and, with the tar run below,
    // brings the files into the cache.
    int runs = Repetitions(bench, check().seconds);
    tar();  // both start from a warm cache
    std::vector<double> checks, tars, peaks;
    for (int i = 0; i < runs; ++i) {
      // The order alternates as in FloorRow, and each round adds one time to `checks` and one to
      // `tars`, so equal indexes are neighbours.
      for (bool isCheck : {i % 2 == 0, i % 2 != 0}) {
        if (isCheck) {
          Run run = check();
          checks.push_back(run.seconds);
          peaks.push_back(static_cast<double>(run.peakKib));
        } else {
          tars.push_back(tar().seconds);
        }
      }
    }
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) ratios.push_back(checks[i] / tars[i]);
    auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("| %s | %ld | %d | %.4f | %.4f | %.2f | %.2f-%.2f | %.0f |\n",
                Label(shape).c_str(), Records(shape), runs, Median(checks), Median(tars),
                Median(ratios), *low, *high, Median(peaks));
    std::fflush(stdout);
    fs::remove_all(bench.runDir);
  }
  std::puts("");
}

// Times the program alone, without the floor, in three settings: a plain tree, one with a crowded
// game directory, and a plain tree whose parent directory is crowded.
void NamesSection(const Bench& bench) {
  fs::path crowdedParent = bench.work / "crowded";
  fs::create_directories(crowdedParent);
  // These files stay for both shapes; only the "game" directory among them is replaced from run to
  // run.
  for (int k = 0; k < kCrowd; ++k)
    std::ofstream(crowdedParent / ("Other" + std::to_string(k) + ".dat"));
  fs::path crowdedRunDir = crowdedParent / "game";
  std::puts(
      "Name resolution: the program with 10,000 other entries in the game directory, "
      "and in the parent of the program directory:\n");
  std::puts(
      "| tree | runs | plain s | 10,000 in game dir s | ratio | 10,000 in parent s | ratio |");
  std::puts("|---|---|---|---|---|---|---|");
  for (const Shape& shape : std::vector<Shape>{{16, 100}, {256, 100}}) {
    fs::path plain = bench.work / "plain", crowdedGame = bench.work / "crowded-game",
             underCrowd = bench.work / "under-crowd";
    MakeTemplate(ZELQ_SAMPLE_TREE, plain, shape, bench.runDir);
    MakeTemplate(ZELQ_SAMPLE_TREE, crowdedGame, {shape.nodes, shape.players, kCrowd}, bench.runDir);
    // Its launch lines must name the crowded run directory, since that is where its copies are
    // upgraded. The other two templates share the usual one.
    MakeTemplate(ZELQ_SAMPLE_TREE, underCrowd, shape, crowdedRunDir);
    // Ties each template to the directory its launch lines name, so that a run cannot mix them up,
    // and collects that case's times.
    struct Case {
      fs::path templateDir, runDir;
      std::vector<double> times;
    } cases[] = {{plain, bench.runDir, {}},
                 {crowdedGame, bench.runDir, {}},
                 {underCrowd, crowdedRunDir, {}}};
    int runs = Repetitions(bench, Measure(bench, plain, bench.runDir, ProgramCommand()).seconds);
    for (int i = 0; i < runs; ++i) {
      for (int k = 0; k < 3; ++k) {  // each case takes its turn at going first
        // Round 0 runs cases 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1. Each round
        // gives every case one time, so the lists can be paired by round.
        Case& c = cases[(i + k) % 3];
        c.times.push_back(Measure(bench, c.templateDir, c.runDir, ProgramCommand()).seconds);
      }
    }
    // The plain tree is the divisor of both ratios; it must stay the first case.
    const auto& base = cases[0].times;
    std::printf("| %s | %d | %.4f | %.4f | %.2f | %.4f | %.2f |\n", Label(shape).c_str(), runs,
                Median(base), Median(cases[1].times), MedianRatio(cases[1].times, base),
                Median(cases[2].times), MedianRatio(cases[2].times, base));
    std::fflush(stdout);
    fs::remove_all(crowdedRunDir);
    for (const fs::path& dir : {plain, crowdedGame, underCrowd}) fs::remove_all(dir);
  }
  fs::remove_all(crowdedParent);
  std::puts("");
}

void MemorySection(const Bench& bench) {
  std::puts("Peak memory of the program (one node, one configuration record):\n");
  std::puts("| player records | player file MB | runs | peak KiB | against 100 records |");
  std::puts("|---|---|---|---|---|");
  double base = 0;
  for (long players : {100L, 1'000'000L}) {
    Shape shape{1, players};
    fs::path templateDir = bench.work / "template";
    MakeTemplate(ZELQ_SAMPLE_TREE, templateDir, shape, bench.runDir);
    // The large tree gets one run, the small one at most three even when --runs asks for more.
    int runs = players > 100'000 ? 1 : std::min(bench.options.runs, 3);
    std::vector<double> peaks;
    for (int i = 0; i < runs; ++i)
      peaks.push_back(
          static_cast<double>(Measure(bench, templateDir, bench.runDir, ProgramCommand()).peakKib));
    double peak = Median(peaks);
    // The first size sets the base, so the smallest must come first; the last column then shows
    // growth against it.
    if (base == 0) base = peak;
    // A player record takes 325 bytes, so 1,000,000 records make a file of 325 MB.
    std::printf("| %ld | %.3f | %d | %.0f | %.3f |\n", players,
                static_cast<double>(players) * 325 / 1e6, runs, peak, peak / base);
    std::fflush(stdout);
    fs::remove_all(templateDir);
  }
  std::puts("");
}

// zelq-check holds the sizes of the record files the run makes, not their
// data: its peak must not grow with the player files. It changes nothing, so
// each tree is made once where the upgrade would run and checked there.
void CheckSection(const Bench& bench) {
  std::puts("Peak memory of zelq-check (one configuration record per node):\n");
  std::puts("| tree | player files MB | runs | peak KiB | against 100 records |");
  std::puts("|---|---|---|---|---|");
  for (int nodes : {1, 16, 256}) {
    // Starts again for each number of nodes, so a row is compared with 100 records per node on the
    // same number of nodes.
    double base = 0;
    for (long players : {100L, 10'000L, 100'000L}) {
      const Shape shape{nodes, players};
      MakeTemplate(ZELQ_SAMPLE_TREE, bench.runDir, shape, bench.runDir);
      // The number of runs is fixed here and does not follow --runs.
      const int runs = players >= 100'000 ? 1 : 3;
      std::vector<double> peaks;
      for (int i = 0; i < runs; ++i) {
        Run run = RunHeadless({ZELQ_CHECK_BINARY}, bench.runDir);
        if (run.status != 0 || run.output.find("would go through") == std::string::npos)
          throw std::runtime_error("zelq-check in " + bench.runDir.string() + ": " + run.output);
        peaks.push_back(static_cast<double>(run.peakKib));
      }
      const double peak = Median(peaks);
      if (base == 0) base = peak;
      // The largest tree has 256 * 100,000 * 325 bytes, which prints as 8320.0 MB.
      std::printf("| %s | %.1f | %d | %.0f | %.3f |\n", Label(shape).c_str(),
                  static_cast<double>(nodes) * static_cast<double>(players) * 325 / 1e6, runs, peak,
                  peak / base);
      std::fflush(stdout);
      // Removed before the next size is made, so that the disk holds one of these trees at a time.
      fs::remove_all(bench.runDir);
    }
  }
  std::puts("");
}

// The Windows build under Wine against the program on the same trees. An
// empty game directory, where the upgrade finds nothing to do, shows what
// starting a process under Wine costs by itself.
void WineSection(const Bench& bench) {
  // A copy of the settings that differs in the program alone: Measure then puts the Windows build
  // into the tree, under the same name as the native one.
  Bench windows = bench;
  windows.options.program = bench.options.windowsProgram;
  std::vector<std::string> wineCommand = {bench.options.wine, "./zelq-upgrade"};
  std::puts(
      "Windows build under Wine (headless, its server kept running) against the program, on "
      "the same trees; a ratio is the median of the ratios of runs next to each other:\n");
  std::puts("| tree | records | runs | program s | under Wine s | Wine / program | range |");
  std::puts("|---|---|---|---|---|---|---|");
  // A shape of no nodes stands for the empty game directory and goes first; the trees of --trees
  // follow.
  std::vector<Shape> shapes = {{0, 0}};
  shapes.insert(shapes.end(), bench.options.trees.begin(), bench.options.trees.end());
  for (const Shape& shape : shapes) {
    fs::path templateDir = bench.work / "template";
    fs::remove_all(templateDir);
    // MakeTemplate cannot make this one: it would ask the tool for nodes "0--1" and then look for
    // a command list to pad.
    if (shape.nodes == 0) {
      fs::create_directories(templateDir);
    } else {
      MakeTemplate(ZELQ_SAMPLE_TREE, templateDir, shape, bench.runDir);
    }
    // Both builds must leave the same tree, or the ratio means nothing.
    Run run = Measure(bench, templateDir, bench.runDir, ProgramCommand());
    fs::path programResult = bench.work / "program-result";
    fs::remove_all(programResult);
    fs::rename(bench.runDir, programResult);
    Measure(windows, templateDir, bench.runDir, wineCommand);
    // The two trees hold different builds under this name, which would be reported as a
    // difference, so both are taken out before the comparison.
    fs::remove(programResult / "zelq-upgrade");
    fs::remove(bench.runDir / "zelq-upgrade");
    std::string difference = TreeDifference(programResult, bench.runDir);
    fs::remove_all(programResult);
    if (!difference.empty()) throw std::runtime_error("the builds differ: " + difference);
    // The native time decides the number of rounds, for Wine as well.
    int runs = Repetitions(bench, run.seconds);
    std::vector<double> native, underWine;
    for (int i = 0; i < runs; ++i) {
      // Both builds run in every round, in alternating order, so the ratios below compare
      // neighbouring runs.
      for (bool isNative : {i % 2 == 0, i % 2 != 0}) {
        if (isNative) {
          native.push_back(Measure(bench, templateDir, bench.runDir, ProgramCommand()).seconds);
        } else {
          underWine.push_back(Measure(windows, templateDir, bench.runDir, wineCommand).seconds);
        }
      }
    }
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) ratios.push_back(underWine[i] / native[i]);
    auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("| %s | %ld | %d | %.4f | %.4f | %.2f | %.2f-%.2f |\n",
                shape.nodes == 0 ? "empty" : Label(shape).c_str(), Records(shape), runs,
                Median(native), Median(underWine), Median(ratios), *low, *high);
    std::fflush(stdout);
    fs::remove_all(templateDir);
  }
  std::puts("");
}

}  // namespace

// Runs the chosen sections in the fixed order below, whatever order --only named them in. The
// first failure ends the whole benchmark with status 1, after the rows already finished have been
// printed.
int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  // Declared outside the try block so that the handler can still reach the work directory and
  // remove it.
  Bench bench;
  try {
    bench = StartBench(options);
    if (options.sections.contains("trees")) TreesSection(bench);
    if (options.sections.contains("names")) NamesSection(bench);
    if (options.sections.contains("crowded")) CrowdedSection(bench);
    if (options.sections.contains("tar")) TarSection(bench);
    if (options.sections.contains("memory")) MemorySection(bench);
    if (options.sections.contains("check")) CheckSection(bench);
    if (options.sections.contains("wine")) {
      // --only can name this section without a Windows build to go with it.
      if (options.windowsProgram.empty()) throw std::runtime_error("wine needs --windows EXE");
      WineSection(bench);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zelq-upgrade-bench: %s\n", error.what());
    // Empty when StartBench itself failed; there is then no path to remove.
    if (!bench.work.empty()) fs::remove_all(bench.work);
    return 1;
  }
  fs::remove_all(bench.work);
  return 0;
}
