// Record files go to the system in blocks of whole records, 64 KiB at most:
// a file of 1,000 records costs a handful of reads of it and as many writes
// of each file made from it. Text files go through buffers of 128 bytes,
// whatever their lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "testing/convert_node.hpp"
#include "testing/expected_records.hpp"
#include "testing/temp_dir.hpp"

namespace zelq {
namespace {

namespace fs = std::filesystem;
using namespace zelq::testing;

// Per file name and call: "read 325" is a read of 325 bytes that moved them all.
using Calls = std::map<std::string, std::map<std::string, int>>;

// A read or write as strace -y shows it: the call, the file, asked, moved.
// An unnamed file's descriptor shows as "(deleted)".
const std::regex kTransfer(R"((read|write)\(\d+<([^>]*)>(?:\(deleted\))?, .*, (\d+)\) = (\d+))");

Calls CountCalls(const fs::path& trace, const fs::path& node) {
  Calls calls;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kTransfer)) continue;
    fs::path file = m[2].str();
    if (file.parent_path() != node) continue;
    std::string what = m[1].str() + " " + m[3].str();
    if (m[3] != m[4]) what += " moved " + m[4].str();
    ++calls[file.filename().string()][what];
  }
  return calls;
}

TEST(SystemCallsTest, OneReadAndOneWritePerBlockOfRecords) {
  struct Case {
    const char* converter;
    const char* oldName;
    std::string old;
    Calls expected;
  } cases[] = {
      // 200 records a block, whichever layout is the larger: five blocks.
      {"player", "Players.Qvx", OldPlayers(1000),
       {{"Players.Qvx", {{"read 65000", 5}}},
        {"NewPlay.Qvx", {{"write 65400", 5}, {"read 65400", 5}}},
        {"Player.Qvx", {{"write 65400", 5}}}}},
      // 63 records a block: 15 blocks and one of 55 records.
      {"config", "Quorvex.Cfg", OldConfigs(1000),
       {{"Quorvex.Cfg", {{"read 48951", 15}, {"read 42735", 1}, {"write 65079", 15},
                         {"write 56815", 1}}},
        {"NewCfg.Qvx", {{"write 65079", 15}, {"write 56815", 1}, {"read 65079", 15},
                        {"read 56815", 1}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.converter);
    TempDir dir;
    const fs::path node = fs::canonical(dir.path()) / "Quor7";
    fs::create_directory(node);
    WriteBytes(node / c.oldName, c.old);
    Ended run = ConvertNodeTraced(dir.path(), c.converter, 7,
                                  {"-y", "-s", "0", "-e", "trace=read,write", "-o",
                                   (dir / "trace").string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CountCalls(dir / "trace", node), c.expected);
  }
}

// One file's reads and writes in their order.
struct Transfer {
  bool read;
  std::size_t asked, moved;
};

template <typename Named>
std::vector<Transfer> TransfersOf(const fs::path& trace, Named named) {
  std::vector<Transfer> transfers;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kTransfer) || !named(fs::path(m[2].str()))) continue;
    transfers.push_back({m[1] == "read", std::stoul(m[3]), std::stoul(m[4])});
  }
  return transfers;
}

std::vector<Transfer> TransfersOf(const fs::path& trace, const fs::path& file) {
  return TransfersOf(trace, [&](const fs::path& path) { return path == file; });
}

// The list's replacement beside it, unnamed as the system shows it ("#123
// (deleted)") until it takes the list's place, or named where it cannot be.
std::vector<Transfer> ReplacementTransfers(const fs::path& trace, const fs::path& list) {
  return TransfersOf(trace, [&](const fs::path& path) {
    const std::string name = path.filename().string();
    return path.parent_path() == list.parent_path() && (name == "NewList.Qvx" || name.starts_with("#"));
  });
}

// Every read asks for 128 bytes and gets them until the end, where only the
// last may come short, then empty ones; `size` bytes in all.
void ExpectBufferedReads(const std::vector<Transfer>& transfers, std::size_t size) {
  std::size_t total = 0;
  bool ended = false;
  for (const Transfer& t : transfers) {
    if (!t.read) continue;
    EXPECT_EQ(t.asked, 128u);
    EXPECT_TRUE(!ended || t.moved == 0) << "a read after a short one moved " << t.moved;
    ended = ended || t.moved < 128;
    total += t.moved;
  }
  EXPECT_TRUE(ended) << "the end was never read";
  EXPECT_EQ(total, size);
}

// Every write moves 128 bytes but the last, which moves the rest.
void ExpectBufferedWrites(const std::vector<Transfer>& transfers, std::size_t size) {
  std::vector<std::size_t> writes;
  for (const Transfer& t : transfers) {
    if (t.read) continue;
    EXPECT_EQ(t.moved, t.asked);
    writes.push_back(t.asked);
  }
  std::vector<std::size_t> expected(size / 128, 128);
  if (size % 128 != 0) expected.push_back(size % 128);
  EXPECT_EQ(writes, expected);
}

TEST(SystemCallsTest, TextGoesThroughBuffersOf128Bytes) {
  TempDir dir;
  const fs::path game = fs::canonical(dir.path());
  const std::string launch = ProgramDirText(game) + "Quorvex /N* /E 7";
  const std::string call = "Call " + ProgramDirText(game) + "Go-ZELQ.BAT * 7";
  // Launch lines and line ends at every offset of a buffer, lines longer than
  // a line's 255 characters, a CR alone, and bytes behind a Ctrl-Z.
  std::string list, rewritten;
  for (int pad = 0; pad < 140; pad += 9) {
    list += std::string(pad, 'x') + "\r\n" + launch + "\r\n";
    rewritten += std::string(pad, 'x') + "\r\n" + call + "\r\n";
  }
  const std::string y(300, 'y'), z(600, 'z'), tail = "\x1A" + std::string(200, 'w');
  list += y + "\r" + launch + "\r\n" + z + "\r\nend" + tail;
  rewritten += y + "\r\n" + call + "\r\n" + z + "\r\nend\r\n" + tail;
  fs::create_directories(game / "Quor7");
  WriteBytes(game / "Quor7" / "Quorvex.cfg", OldConfigsNaming("Host"));
  fs::create_directories(game / "Host");
  WriteBytes(game / "Host" / "3rdparty.dat", list);
  Ended run = ConvertNodeTraced(game, "list", 7,
                                {"-y", "-s", "0", "-e", "trace=read,write", "-o",
                                 (dir / "trace").string()});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(ReadBytes(game / "Host" / "3rdparty.dat"), rewritten);
  const auto listCalls = TransfersOf(dir / "trace", game / "Host" / "3rdparty.dat");
  const auto tempCalls = TransfersOf(dir / "trace", game / "NewParty.qvx");
  ExpectBufferedReads(listCalls, list.size());
  ExpectBufferedWrites(listCalls, 0);
  ExpectBufferedWrites(ReplacementTransfers(dir / "trace", game / "Host" / "3rdparty.dat"),
                       rewritten.size());
  ExpectBufferedWrites(tempCalls, rewritten.size());
  ExpectBufferedReads(tempCalls, rewritten.size());
}

}  // namespace
}  // namespace zelq
