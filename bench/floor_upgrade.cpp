// The least any faithful upgrade can ask of the system, to measure the program
// against: the same three passes on the same files, with the calls the design
// fixes (an existence test per node and pass and before each deletion, one
// read and one write per record, three seeks per end test, text through
// 128-byte buffers, a flush of every written file and of its directory, a
// flush of the directory after each deletion, and a file made from another
// given its owner, group and permissions: made unnamed and linked once it has
// them, or, where its name stands, given them before it is cut) and nothing
// else. Names are known in advance, exactly as the sample tree maker spells
// them on disk, so nothing is looked up.
//
// usage: zelq-upgrade-floor GAME_DIR   (run in GAME_DIR; GAME_DIR absolute)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "convert/command_list.hpp"
#include "convert/config.hpp"
#include "convert/player.hpp"
#include "convert/records.hpp"
#include "support/host/host.hpp"

using namespace zelq;

namespace {

constexpr std::size_t kTextBufferSize = 128;
constexpr int kNoByte = -1;

[[noreturn]] void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "zelq-upgrade-floor: %s %s failed\n", what, name.c_str());
  std::exit(1);
}

// Its times are not asked for, as with the program: a file whose change time
// was asked for takes a finer clock reading at each later read in the tick.
bool Exists(const std::string& path) {
  struct statx state {};
  return statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE, &state) == 0 && S_ISREG(state.stx_mode);
}

int Open(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) Fail("open", path);
  return fd;
}

// Kept open from the first flush on: reopening a directory for each flush is
// a cost of the program, not of the design.
int DirectoryFd(const std::string& directory) {
  static std::map<std::string, int> fds;
  auto [known, added] = fds.try_emplace(directory, -1);
  if (added) known->second = Open(directory, O_RDONLY | O_DIRECTORY);
  return known->second;
}

void CloseWritten(int fd, const std::string& directory) {
  if (fsync(fd) != 0 || fsync(DirectoryFd(directory)) != 0) Fail("fsync", directory);
  close(fd);
}

void DeleteIfPresent(const std::string& path, const std::string& directory) {
  if (!Exists(path)) return;
  if (unlink(path.c_str()) != 0) Fail("unlink", path);
  if (fsync(DirectoryFd(directory)) != 0) Fail("fsync", directory);
}

void TakeOwnerAndMode(int fd, int model, const std::string& path) {
  struct statx state {};
  if (statx(model, "", AT_EMPTY_PATH, STATX_MODE | STATX_UID | STATX_GID, &state) != 0)
    Fail("statx", path);
  if (fchown(fd, state.stx_uid, state.stx_gid) != 0 || fchmod(fd, state.stx_mode & 07777) != 0)
    Fail("owner of", path);
}

// Made from `model`: unnamed, given its owner, group and permissions, then
// linked to its name.
int CreateFrom(const std::string& path, int model) {
  const std::size_t slash = path.rfind('/');
  int fd = Open(slash == std::string::npos ? "." : path.substr(0, slash), O_RDWR | O_TMPFILE);
  TakeOwnerAndMode(fd, model, path);
  const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
    Fail("link", path);
  return fd;
}

// A name that stands, given `model`'s owner and permissions before it is cut.
int CutFrom(const std::string& path, int model) {
  int fd = Open(path, O_WRONLY);
  TakeOwnerAndMode(fd, model, path);
  if (ftruncate(fd, 0) != 0) Fail("ftruncate", path);
  return fd;
}

bool AtEnd(int fd) {
  off_t position = lseek(fd, 0, SEEK_CUR);
  off_t size = lseek(fd, 0, SEEK_END);
  lseek(fd, position, SEEK_SET);
  return position >= size;
}

template <typename Record>
void ReadRecord(int fd, Record& record) {
  if (read(fd, &record, sizeof record) != static_cast<ssize_t>(sizeof record))
    Fail("read", "record");
}

template <typename Record>
void WriteRecord(int fd, const Record& record) {
  if (write(fd, &record, sizeof record) != static_cast<ssize_t>(sizeof record))
    Fail("write", "record");
}

template <typename Old, typename New>
void ConvertRecords(const std::string& dir, const std::string& oldName, const std::string& tempName,
                    const std::string& finalName, New (*convert)(const Old&)) {
  int oldFd = Open(dir + "/" + oldName, O_RDWR);
  int tempFd = CreateFrom(dir + "/" + tempName, oldFd);
  Old oldRecord{};
  New newRecord{};
  while (!AtEnd(oldFd)) {
    ReadRecord(oldFd, oldRecord);
    newRecord = convert(oldRecord);
    WriteRecord(tempFd, newRecord);
  }
  close(oldFd);
  CloseWritten(tempFd, dir);
  DeleteIfPresent(dir + "/" + oldName, dir);
  tempFd = Open(dir + "/" + tempName, O_RDWR);
  int finalFd = CreateFrom(dir + "/" + finalName, tempFd);
  while (!AtEnd(tempFd)) {
    ReadRecord(tempFd, newRecord);
    WriteRecord(finalFd, newRecord);
  }
  close(tempFd);
  CloseWritten(finalFd, dir);
  DeleteIfPresent(dir + "/" + tempName, dir);
}

struct TextIn {
  int fd;
  char buffer[kTextBufferSize]{};
  std::size_t position = 0, end = 0;
};

int PeekByte(TextIn& in) {
  if (in.position == in.end) {
    ssize_t got = read(in.fd, in.buffer, sizeof in.buffer);
    if (got < 0) Fail("read", "text");
    in.position = 0;
    in.end = static_cast<std::size_t>(got);
    if (got == 0) return kNoByte;
  }
  return static_cast<unsigned char>(in.buffer[in.position]);
}

bool AtEnd(TextIn& in) {
  int next = PeekByte(in);
  return next == kNoByte || next == 0x1A;
}

const char* FirstOf(const char* begin, const char* stop, char c) {
  const void* hit = std::memchr(begin, c, static_cast<std::size_t>(stop - begin));
  return hit != nullptr ? static_cast<const char*>(hit) : stop;
}

// Lines of the sample lists are short and end in CR LF. Takes the buffer's
// bytes a run at a time, so that the floor spends no more time than it must.
void ReadLine(TextIn& in, std::string& line) {
  line.clear();
  int next;
  while ((next = PeekByte(in)) != kNoByte && next != '\r' && next != 0x1A) {
    const char* begin = in.buffer + in.position;
    const char* stop = in.buffer + in.end;
    const char* hit = FirstOf(begin, stop, '\r');
    hit = FirstOf(begin, hit, 0x1A);
    line.append(begin, hit);
    in.position += static_cast<std::size_t>(hit - begin);
  }
  if (next == '\r') {
    ++in.position;
    if (PeekByte(in) == '\n') ++in.position;
  }
}

struct TextOut {
  int fd;
  char buffer[kTextBufferSize]{};
  std::size_t position = 0;
};

void FlushText(TextOut& out) {
  if (write(out.fd, out.buffer, out.position) != static_cast<ssize_t>(out.position))
    Fail("write", "text");
  out.position = 0;
}

void Put(TextOut& out, std::string_view text) {
  while (!text.empty()) {
    std::size_t room = std::min(text.size(), kTextBufferSize - out.position);
    std::memcpy(out.buffer + out.position, text.data(), room);
    out.position += room;
    text.remove_prefix(room);
    if (out.position == kTextBufferSize) FlushText(out);
  }
}

void CloseText(TextOut& out, const std::string& directory) {
  if (out.position > 0) FlushText(out);
  CloseWritten(out.fd, directory);
}

void CopyLines(const std::string& from, const std::string& to, const std::string& toDirectory,
               const std::string* launch, const std::string* call) {
  TextIn in{Open(from, O_RDONLY)};
  TextOut out{launch != nullptr ? CreateFrom(to, in.fd) : CutFrom(to, in.fd)};
  std::string line;
  while (!AtEnd(in)) {
    ReadLine(in, line);
    Put(out, launch != nullptr && line == *launch ? *call : line);
    Put(out, "\r\n");
  }
  // The temporary file is closed first in both loops, as the program does.
  if (launch != nullptr) {
    CloseText(out, toDirectory);
    close(in.fd);
  } else {
    close(in.fd);
    CloseText(out, toDirectory);
  }
}

void RewriteList(int node, const std::string& programDirText) {
  std::string config = "Quor" + std::to_string(node) + "/Quorvex.Cfg";
  int fd = Open(config, O_RDWR);
  OldConfigRecord record{};
  ReadRecord(fd, record);
  close(fd);
  std::string hostDir = TextOf(record.hostDir);
  if (hostDir.empty() || hostDir[0] == '\\' || hostDir.find(':') != std::string::npos)
    Fail("relative hostDir", hostDir);
  for (char& c : hostDir) c = c == '\\' ? '/' : c;
  std::string list = hostDir + "/3rdparty.dat";
  std::string launch = LaunchLine(programDirText, node);
  std::string call = CallLine(programDirText, node);
  CopyLines(list, "NewParty.qvx", ".", &launch, &call);
  CopyLines("NewParty.qvx", list, hostDir, nullptr, nullptr);
  DeleteIfPresent("NewParty.qvx", ".");
}

void Say(std::string_view text) {
  if (write(1, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    Fail("write", "console");
}

}  // namespace

int main(int argc, char** argv) {
  zelq::host::Use(zelq::host::SystemHost());
  if (argc != 2 || argv[1][0] != '/') {
    std::fprintf(stderr, "usage: zelq-upgrade-floor GAME_DIR (absolute, the current directory)\n");
    return 2;
  }
  std::string gameDir = argv[1];
  std::string programDirText = "Z:";
  for (char c : gameDir)
    programDirText += c == '/' ? '\\' : (c >= 'a' && c <= 'z' ? char(c - 0x20) : c);
  programDirText += '\\';

  Say("Upgrade to 1.5 (Y/N)? ");
  char answer = 0;
  if (read(0, &answer, 1) != 1 || (answer != 'y' && answer != 'Y')) return 1;
  Say("\r\n  Updating files now...");

  // The spinner's frames in UTF-8, as the program sends code page 437 glyphs.
  const char* shades[] = {"\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x96\x92"};
  const char* bars[] = {"\xE2\x94\x82", "/", "\xE2\x94\x80", "\\"};
  for (int node = 0; node <= 255; ++node) {
    Say(shades[node % 4]);
    if (Exists("Quor" + std::to_string(node) + "/Quorvex.Cfg")) RewriteList(node, programDirText);
  }
  for (int node = 0; node <= 255; ++node) {
    Say(bars[node % 4]);
    std::string dir = "Quor" + std::to_string(node);
    if (Exists(dir + "/Players.Qvx"))
      ConvertRecords<OldPlayerRecord, NewPlayerRecord>(dir, "Players.Qvx", "NewPlay.Qvx",
                                                       "Player.Qvx", ConvertPlayerRecord);
  }
  for (int node = 0; node <= 255; ++node) {
    Say(shades[node % 4]);
    std::string dir = "Quor" + std::to_string(node);
    if (Exists(dir + "/Quorvex.Cfg"))
      ConvertRecords<OldConfigRecord, NewConfigRecord>(
          gameDir + "/" + dir, "Quorvex.Cfg", "NewCfg.Qvx", "Quorvex.Cfg", ConvertConfigRecord);
  }
  Say("\r\nAll done!\r\n\r\n");
  return 0;
}
