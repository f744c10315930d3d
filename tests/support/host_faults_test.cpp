// Host errors that a plain directory cannot make, made for real: descriptor and
// file size limits, and errors injected into single system calls by strace.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/fileio.hpp"
#include "support/host/files.hpp"
#include "testing/failure_message.hpp"
#include "testing/host_build.hpp"
#include "testing/process.hpp"
#include "testing/step.hpp"
#include "testing/strace.hpp"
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
    CheckIo<testing::kTested>();
  });
  EXPECT_EQ(run.status, 4) << run.output;
}

// A handle that no open gave is refused as DOS refuses one, never taken for
// a descriptor's place in the host's own tables, nor makes them grow to its
// number (the last ones would not fit in memory).
TEST(HostFaultsTest, NoHandleIsCode6) {
  for (host::FileHandle handle : {host::kNoFile, host::FileHandle{-2}, host::FileHandle{1} << 40,
                                  std::numeric_limits<host::FileHandle>::max(),
                                  std::numeric_limits<host::FileHandle>::min()}) {
    std::size_t count = 1;
    const std::byte byte{0};
    EXPECT_EQ(host::FileWrite(handle, std::span(&byte, 1), count), 6) << handle;
    EXPECT_EQ(count, 0u) << handle;
    EXPECT_EQ(host::FileClose(handle), 6) << handle;
  }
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
    CheckIo<testing::kTested>();
    std::byte bytes[64]{};
    WriteRecords(file, bytes);
    CheckIo<testing::kTested>();
    WriteRecords(file, bytes);
    CheckIo<testing::kTested>();
  });
  EXPECT_EQ(record.status, 101);
  EXPECT_EQ(fs::file_size(dir / "R.QVX"), 100u);
  auto text = limited([] {
    TextFile file = MakeTextFile("T.TXT");
    CreateNew(file);
    CheckIo<testing::kTested>();
    WriteLine(file, std::string(300, 't'));
    CheckIo<testing::kTested>();
  });
  EXPECT_EQ(text.status, 101);
  EXPECT_TRUE(testing::IsFailureMessage(text.output, 101)) << text.output;
}

// Runs the probe in `dir` under strace, with only the calls on the file
// `entry` of `dir` traced: strace matches a name as the program spells it, a
// descriptor by its full path.
testing::TracedRun Strace(const fs::path& dir, const std::string& entry,
                          const std::vector<std::string>& strace,
                          const std::vector<std::string>& operations) {
  std::vector<std::string> options = {"-f", "-P", entry, "-P", (dir / entry).string()};
  options.insert(options.end(), strace.begin(), strace.end());
  std::vector<std::string> probe = {ZELQ_FILE_PROBE};
  probe.insert(probe.end(), operations.begin(), operations.end());
  return testing::RunTraced(options, probe, dir);
}

bool Injected(const testing::TracedRun& run) {
  return std::any_of(run.calls.begin(), run.calls.end(), [](const testing::Call& call) {
    return call.result.find("(INJECTED)") != std::string::npos;
  });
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
      {"fsync", "ENOSPC", {"create", "in.txt", "x"}, 160},
      {"unlinkat", "EIO", {"erase", "in.txt"}, 162},
      {"unlinkat", "EPERM", {"erase", "in.txt"}, 5},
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
    EXPECT_TRUE(Injected(traced)) << what;
    EXPECT_EQ(traced.status, c.code) << what << traced.output;
    EXPECT_EQ(testing::FailureCode(traced.output), c.code) << what;
  }
}

TEST(HostFaultsTest, AWrittenFileIsFlushedWithItsDirectoryBeforeItIsClosed) {
  TempDir dir;
  auto traced = Strace(dir.path(), "new.txt", {"-e", "trace=all"},
                       {"create", "new.txt", "abc"});
  ASSERT_EQ(traced.status, 0) << traced.output;
  // Only calls on the file itself pass the path filter: its write, its
  // flush, then its close.
  std::vector<std::string> calls;
  for (const testing::Call& call : traced.calls) calls.push_back(call.name);
  EXPECT_EQ(calls, (std::vector<std::string>{"openat", "write", "fsync", "close"}));
  // Between the file's flush and its close, its directory is flushed.
  TempDir again;
  auto all = Strace(again.path(), ".", {"-e", "trace=openat,fsync,close"},
                    {"create", "new.txt", "abc"});
  bool flushed = false;
  for (auto opened = all.calls.begin(); opened != all.calls.end(); ++opened) {
    if (opened->name != "openat" || opened->line.find("O_DIRECTORY") == std::string::npos)
      continue;
    flushed |= std::any_of(opened, all.calls.end(), [&](const testing::Call& call) {
      return call.name == "fsync" && std::to_string(call.fd) == opened->result;
    });
  }
  EXPECT_TRUE(flushed);
}

// When the kernel's reports of changes cannot be read, nothing known of the
// directories is trusted: the deletion that the lost report told of is not
// missed, and the name made next is spelt as composed.
TEST(HostFaultsTest, AListingThatCannotBeKeptInStepIsReadAfresh) {
  if (!testing::kLinuxCalls) GTEST_SKIP() << "built with POSIX calls alone, which read no reports";
  TempDir dir;
  fs::create_directory(dir / "Quor7");
  testing::WriteBytes(dir / "Quor7" / "Quorvex.cfg", "old");
  // The second read of the reports brings the deletion's: the first, at the
  // erasure, finds none.
  auto traced = Strace(dir.path(), "anon_inode:inotify",
                       {"-e", "trace=read", "-e", "inject=read:error=EIO:when=2"},
                       {"exists", "Quor7\\Quorvex.cfg", "erase", "Quor7\\QUORVEX.CFG", "create",
                        "Quor7\\Quorvex.Cfg", "new"});
  ASSERT_TRUE(Injected(traced)) << "no report was read";
  EXPECT_EQ(traced.status, 0) << traced.output;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "Quor7"))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Quorvex.Cfg"});
}

TEST(HostFaultsTest, AnErasureIsFlushedWithItsDirectory) {
  TempDir dir;
  testing::WriteBytes(dir / "IN.TXT", "text\r\n");
  auto traced = Strace(dir.path(), ".", {"-e", "trace=unlinkat,fsync"}, {"erase", "in.txt"});
  ASSERT_EQ(traced.status, 0) << traced.output;
  auto erased = std::find_if(traced.calls.begin(), traced.calls.end(),
                             [](const testing::Call& call) { return call.name == "unlinkat"; });
  ASSERT_NE(erased, traced.calls.end());
  EXPECT_TRUE(std::any_of(erased, traced.calls.end(), [&](const testing::Call& call) {
    return call.name == "fsync" && call.fd == erased->fd;
  }));
}

}  // namespace
}  // namespace zelq
