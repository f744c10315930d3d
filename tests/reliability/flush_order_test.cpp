// A kill cannot show what a lost cache would: that is read from the order of
// the calls. Before a file is deleted or cut, the file that keeps the copy of
// its data has been flushed, and so has its directory, after its last write.
// A command list is never cut: its replacement is flushed before it is
// renamed over the list, and the directory after, before NewParty.qvx goes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "reliability/whole_run.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

// The file that holds the copy while `name` is deleted or cut, in the same
// directory; the command list's copy is NewParty.qvx in the game directory.
std::string CopyOf(const fs::path& file, const fs::path& game) {
  static const std::map<std::string, std::string> copies = {{"Quorvex.Cfg", "NewCfg.Qvx"},
                                                            {"NewCfg.Qvx", "Quorvex.Cfg"},
                                                            {"Players.Qvx", "NewPlay.Qvx"},
                                                            {"Player.Qvx", "NewPlay.Qvx"},
                                                            {"NewPlay.Qvx", "Player.Qvx"}};
  const std::string name = file.filename().string();
  if (name == "3rdparty.dat") return (game / "NewParty.qvx").string();
  auto copy = copies.find(name);
  return copy == copies.end() ? std::string() : (file.parent_path() / copy->second).string();
}

// A temporary file is cut when it is made, before it holds anything.
bool IsTemporary(const fs::path& file) {
  const std::string name = file.filename().string();
  return name == "NewCfg.Qvx" || name == "NewPlay.Qvx" || name == "NewParty.qvx";
}

std::string Inside(const std::string& result) {
  std::size_t open = result.find('<'), close = result.rfind('>');
  return open == std::string::npos || close < open ? std::string()
                                                   : result.substr(open + 1, close - open - 1);
}

void JudgeOrder(const Baseline& baseline, bool unnamedFiles);

// Where a file is made unnamed, the trace shows its calls only from its link
// on: its flush is proved where files are made named (the POSIX way makes
// every file so).
TEST(FlushOrderTest, TheCopyIsOnDiskBeforeTheOtherIsDeletedOrCut) {
  for (bool unnamedFiles : {true, false}) {
    SCOPED_TRACE(unnamedFiles ? "unnamed files" : "no unnamed files");
    JudgeOrder(TheBaseline(unnamedFiles), unnamedFiles);
  }
}

void JudgeOrder(const Baseline& baseline, bool unnamedFiles) {
  const fs::path& game = baseline.game;
  std::map<std::string, std::size_t> changed, flushed;  // by path: the call's index
  std::string listRewritten;                            // the list that NewParty.qvx belongs to
  std::map<std::string, std::size_t> placed;            // a list's rename: the call's index
  std::string replacement;  // the file last written beside a list: unnamed, or NewList.Qvx
  int destructive = 0;
  auto expectCopyFlushed = [&](const fs::path& file, std::size_t at, const std::string& copy) {
    ++destructive;
    SCOPED_TRACE(baseline.calls[at].line);
    ASSERT_TRUE(changed.count(copy)) << copy << " was never written";
    const std::string directory = fs::path(copy).parent_path().string();
    EXPECT_GT(flushed[copy], changed[copy]) << copy << " not flushed before " << file;
    EXPECT_GT(flushed[directory], changed[copy]) << directory << " not flushed before " << file;
  };
  for (std::size_t i = 0; i < baseline.calls.size(); ++i) {
    const Call& call = baseline.calls[i];
    if (call.name == "openat" && call.line.find("O_CREAT") != std::string::npos) {
      changed[Inside(call.result)] = i;
    } else if (call.name == "ftruncate") {
      const fs::path file = call.fdPath;
      if (!IsTemporary(file)) {
        if (file.filename() == "3rdparty.dat") listRewritten = file.string();
        expectCopyFlushed(file, i, CopyOf(file, game));
      }
      changed[file.string()] = i;
    } else if (call.name == "write") {
      changed[call.fdPath] = i;
      const std::string name = fs::path(call.fdPath).filename().string();
      if (name.starts_with("#") || name == "NewList.Qvx") replacement = call.fdPath;
    } else if (call.name == "renameat") {
      ++destructive;
      SCOPED_TRACE(call.line);
      const fs::path dir = call.fdPath;
      listRewritten = (dir / "3rdparty.dat").string();
      placed[listRewritten] = i;
      const std::string written = std::exchange(replacement, "");
      if (unnamedFiles && fs::path(written).parent_path() != dir) {
        EXPECT_EQ(baseline.calls[i - 1].name, "linkat") << "not linked just before";
        continue;
      }
      ASSERT_TRUE(changed.count(written)) << "no replacement written";
      EXPECT_EQ(fs::path(written).parent_path(), dir);
      EXPECT_GT(flushed[written], changed[written]) << written << " not flushed";
    } else if (call.name == "fsync") {
      flushed[call.fdPath] = i;
    } else if (call.name == "unlinkat") {
      const fs::path file = fs::path(call.fdPath) / call.text;
      if (file.filename() == "NewParty.qvx" && placed.count(listRewritten)) {
        ++destructive;
        EXPECT_GT(flushed[fs::path(listRewritten).parent_path().string()], placed[listRewritten])
            << listRewritten << "'s directory not flushed after its rename";
        continue;
      }
      expectCopyFlushed(file, i,
                        file.filename() == "NewParty.qvx" ? listRewritten : CopyOf(file, game));
    }
  }
  // Per node: the configuration deleted and its temporary file deleted (the
  // new one is made where no file stands); the same for the players; per list
  // rewrite: replaced, temporary deleted.
  EXPECT_EQ(destructive, 3 * 4 + 3 * 2);
}

}  // namespace
}  // namespace zelq
