// Any bytes as a player file and as a configuration file, for any node: k
// whole records give k converted records, every field where the 1.5 layout
// puts it; a short tail behind them stops the program with code 100 and
// leaves the old file untouched, the k records in the temporary file and the
// final file as it was. A configuration whose size fits the 1.5 layout and
// not the 1.0 one is left as it is.
//
// Input: the node, then the file. Its whole records alone are converted in
// the fuzzer itself, where libFuzzer sees which code they reach; the file
// with its tail in a process of its own, as the stop ends it.
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>

#include "convert/config.hpp"
#include "convert/player.hpp"
#include "harness.hpp"
#include "support/fileio.hpp"
#include "support/host/host.hpp"
#include "support/host/process.hpp"
#include "testing/expected_records.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelq::fuzz;

const std::string kEarlier = "the final file as it was";

struct Converter {
  void (*convert)(int node);
  std::size_t oldSize;
  const char *oldName, *tempName, *finalName;
  std::string (*expected)(std::string_view old);
};

const Converter kConverters[] = {
    {zelq::ConvertPlayerFile, zelq::testing::kOldPlayerSize, "Players.Qvx", "NewPlay.Qvx",
     "Player.Qvx", zelq::testing::ExpectedPlayers},
    {zelq::ConvertConfigFile, zelq::testing::kOldConfigSize, "Quorvex.Cfg", "NewCfg.Qvx",
     "Quorvex.Cfg", zelq::testing::ExpectedConfigs},
};

// A stop ends the process: each is made in a grandchild, forked by a child
// that the fuzzer forked at its start. A fork of the grown fuzzer would cost
// some ten milliseconds; one of the small child costs a fraction of one.
struct Stopper {
  int request = -1, reply = -1;
};

Stopper& TheStopper() {
  static Stopper stopper;
  return stopper;
}

void ReadWhole(int fd, void* into, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    ssize_t got = read(fd, static_cast<char*>(into) + done, size - done);
    if (got <= 0) _exit(0);  // the fuzzer is gone
    done += static_cast<std::size_t>(got);
  }
}

// Runs converter `which` on `node` for each request; answers with the exit
// status and what the grandchild wrote to standard output.
[[noreturn]] void Serve(int requests, int replies) {
  for (;;) {
    int job[2];
    ReadWhole(requests, job, sizeof job);
    int output[2];
    if (pipe(output) != 0) _exit(1);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(output[1], STDOUT_FILENO);
      kConverters[job[0]].convert(job[1]);
      _exit(0);
    }
    close(output[1]);
    char text[256];
    ssize_t length = 0;
    for (ssize_t got; (got = read(output[0], text + length, sizeof text - length)) > 0;)
      length += got;
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    int answer[2] = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<int>(length)};
    if (write(replies, answer, sizeof answer) < 0 || write(replies, text, length) < 0) _exit(1);
  }
}

void StartStopper() {
  int requests[2], replies[2];
  if (pipe(requests) != 0 || pipe(replies) != 0) Broken("no pipe");
  if (fork() == 0) {
    close(requests[1]);
    close(replies[0]);
    Serve(requests[0], replies[1]);
  }
  close(requests[0]);
  close(replies[1]);
  TheStopper() = {requests[1], replies[0]};
}

int Stop(const Converter& c, int node, std::string& output) {
  int job[2] = {static_cast<int>(&c - kConverters), node};
  if (write(TheStopper().request, job, sizeof job) != sizeof job) Broken("the stopper is gone");
  int answer[2];
  ReadWhole(TheStopper().reply, answer, sizeof answer);
  output.resize(static_cast<std::size_t>(answer[1]));
  ReadWhole(TheStopper().reply, output.data(), output.size());
  return answer[0];
}

void Check(const Converter& c, int node, std::string_view old) {
  const fs::path dir = "Quor" + std::to_string(node);
  fs::create_directory(dir);
  fs::remove(dir / c.tempName);
  if (c.finalName != std::string(c.oldName)) Write(dir / c.finalName, kEarlier);
  Write(dir / c.oldName, old);
  const std::string converted = c.expected(old);
  const std::string what =
      std::string(c.oldName) + " of " + std::to_string(old.size()) + " bytes: ";

  const bool inNewLayout = c.finalName == std::string(c.oldName) && !old.empty() &&
                           old.size() % zelq::testing::kNewConfigSize == 0 &&
                           old.size() % zelq::testing::kOldConfigSize != 0;
  if (inNewLayout) {
    c.convert(node);
    if (zelq::fuzz::Read(dir / c.oldName) != std::string(old)) Broken(what + "a 1.5 file touched");
    if (fs::exists(dir / c.tempName)) Broken(what + "a temporary file beside a 1.5 file");
    return;
  }
  if (old.size() % c.oldSize == 0) {
    c.convert(node);
    if (zelq::fuzz::Read(dir / c.finalName) != converted) Broken(what + "the converted file");
    if (c.finalName != std::string(c.oldName) && fs::exists(dir / c.oldName))
      Broken(what + "the old file is left");
    if (fs::exists(dir / c.tempName)) Broken(what + "the temporary file is left");
    return;
  }
  std::string output;
  int status = Stop(c, node, output);
  static const std::regex stop("Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");
  if (status != 100 || !std::regex_search(output, stop)) Broken(what + "no stop with code 100");
  if (zelq::fuzz::Read(dir / c.oldName) != std::string(old)) Broken(what + "the old file touched");
  if (zelq::fuzz::Read(dir / c.tempName) != converted) Broken(what + "the whole records converted");
  if (c.finalName != std::string(c.oldName) && zelq::fuzz::Read(dir / c.finalName) != kEarlier)
    Broken(what + "the final file touched");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelq::host::Use(zelq::host::SystemHost());
  // The configuration converter works below the program's directory.
  zelq::host::AssumeProgramPath((EnterWorkDirectory() / "zelq-upgrade").string());
  zelq::StartProgram();
  StartStopper();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const Converter& c : kConverters) {
    Check(c, data[0], file.substr(0, file.size() - file.size() % c.oldSize));
    if (file.size() % c.oldSize != 0) Check(c, data[0], file);
  }
  return 0;
}
