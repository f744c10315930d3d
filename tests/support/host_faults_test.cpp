// Host errors that a plain directory cannot make, made for real: descriptor and
// file size limits, and errors injected into single system calls by strace.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/fileio.hpp"
#include "testing/child.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using testing::RunInChild;
using testing::TempDir;

TEST(HostFaultsTest, NoFreeHandleIsCode4) {
  TempDir dir;
  testing::InDirectory in(dir.path());
  testing::WriteBytes(dir / "A.QVX", "a");
  auto run = RunInChild([] {
    StartProgram();
    int next = open("/dev/null", O_RDONLY);
    close(next);
    rlimit limit{static_cast<rlim_t>(next), static_cast<rlim_t>(next)};
    setrlimit(RLIMIT_NOFILE, &limit);
    RecordFile file = MakeRecordFile("A.QVX");
    OpenExisting(file, 1);
    CheckIo();
  });
  EXPECT_EQ(run.status, 4) << run.output;
}

TEST(HostFaultsTest, AFileSizeLimitIsAShortWrite) {
  TempDir dir;
  testing::InDirectory in(dir.path());
  auto limited = [](void (*body)()) {
    return RunInChild([body] {
      StartProgram();  // a size limit must not kill the program
      rlimit limit{100, 100};
      setrlimit(RLIMIT_FSIZE, &limit);
      body();
    });
  };
  auto record = limited([] {
    RecordFile file = MakeRecordFile("R.QVX");
    CreateNew(file, 64);
    CheckIo();
    std::byte bytes[64]{};
    WriteRecord(file, bytes);
    CheckIo();
    WriteRecord(file, bytes);
    CheckIo();
  });
  EXPECT_EQ(record.status, 101);
  EXPECT_EQ(fs::file_size(dir / "R.QVX"), 100u);
  auto text = limited([] {
    TextFile file = MakeTextFile("T.TXT");
    CreateNew(file);
    CheckIo();
    WriteLine(file, std::string(300, 't'));
    CheckIo();
  });
  EXPECT_EQ(text.status, 101);
  EXPECT_EQ(text.output.substr(0, 21), "Runtime error 101 at ");
}

struct Traced {
  testing::Ended run;
  std::string log;
};

// Runs the probe in `dir` under strace, with only the calls on the file
// `entry` of `dir` traced: strace matches a name as the program spells it, a
// descriptor by its full path.
Traced Strace(const fs::path& dir, const std::string& entry,
              const std::vector<std::string>& strace,
              const std::vector<std::string>& operations) {
  std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-o", (dir / "strace.log").string(),
                                   "-P", entry, "-P", (dir / entry).string()};
  argv.insert(argv.end(), strace.begin(), strace.end());
  argv.push_back(ZELQ_FILE_PROBE);
  argv.insert(argv.end(), operations.begin(), operations.end());
  Traced traced{testing::RunProgram(argv, dir.string()), {}};
  traced.log = testing::ReadBytes(dir / "strace.log");
  return traced;
}

TEST(HostFaultsTest, InjectedErrorsGiveTheirCodes) {
  struct Case {
    std::string call, error;
    std::vector<std::string> operations;
    int code;
  } cases[] = {
      {"read", "EIO", {"read", "in.txt"}, 161},
      {"openat", "EIO", {"read", "IN.TXT"}, 162},
      {"openat", "EACCES", {"read", "IN.TXT"}, 5},
      {"openat", "EMFILE", {"read", "IN.TXT"}, 4},
      {"openat", "ENXIO", {"read", "IN.TXT"}, 152},
      {"openat", "EROFS", {"create", "in.txt", "x"}, 150},
      {"write", "EIO", {"create", "in.txt", "x"}, 160},
      {"write", "ENOSPC", {"create", "in.txt", "x"}, 101},
      {"fsync", "EIO", {"create", "in.txt", "x"}, 160},
      {"unlink", "EIO", {"erase", "in.txt"}, 162},
      {"unlink", "EPERM", {"erase", "in.txt"}, 5},
      {"openat", "ENOTDIR", {"read", "IN.TXT"}, 3},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::WriteBytes(dir / "IN.TXT", "text\r\n");
    auto traced = Strace(dir.path(), "IN.TXT",
                         {"-e", "trace=" + c.call, "-e",
                          "inject=" + c.call + ":error=" + c.error + ":when=1"},
                         c.operations);
    std::string what = c.call + " " + c.error;
    EXPECT_NE(traced.log.find("(INJECTED)"), std::string::npos) << what << traced.log;
    EXPECT_EQ(traced.run.status, c.code) << what << traced.run.output;
    char expected[32];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at ", c.code);
    EXPECT_EQ(traced.run.output.substr(0, 21), expected) << what;
  }
}

TEST(HostFaultsTest, AWrittenFileIsFlushedWithItsDirectoryBeforeItIsClosed) {
  TempDir dir;
  auto traced = Strace(dir.path(), "new.txt", {"-e", "trace=all"},
                       {"create", "new.txt", "abc"});
  ASSERT_EQ(traced.run.status, 0) << traced.run.output;
  // Only calls on the file itself pass the path filter: its write, its
  // flush, then its close.
  std::istringstream lines(traced.log);
  std::vector<std::string> calls;
  for (std::string line; std::getline(lines, line);) {
    std::string call = line.substr(line.find(' ') + 1);
    while (!call.empty() && call[0] == ' ') call.erase(0, 1);
    calls.push_back(call.substr(0, call.find('(')));
  }
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.end() - 1),
            (std::vector<std::string>{"openat", "write", "fsync", "close"}))
      << traced.log;
  // Between the file's flush and its close, its directory is flushed.
  TempDir again;
  auto all = Strace(again.path(), ".", {"-e", "trace=openat,fsync,close"},
                    {"create", "new.txt", "abc"});
  std::smatch opened;
  ASSERT_TRUE(std::regex_search(all.log, opened,
                                std::regex(R"(O_RDONLY\|O_CLOEXEC\|O_DIRECTORY\) = ([0-9]+))")))
      << all.log;
  EXPECT_NE(all.log.find("fsync(" + opened[1].str() + ")", opened.position(0)),
            std::string::npos)
      << all.log;
}

}  // namespace
}  // namespace zelq
