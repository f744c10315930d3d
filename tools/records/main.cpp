// zelq-records: shows the records of a configuration or player file field by
// field, to see what the upgrade found or made. Only reads.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure_codes.hpp"
#include "common/options.hpp"
#include "common/visible.hpp"
#include "records/layouts.hpp"
#include "records/print.hpp"
#include "support/host/files.hpp"

namespace {

using namespace zelq;

constexpr std::string_view kUsage = R"(usage: zelq-records [--layout=LAYOUT] FILE...

Prints every record of each FILE: the offset of each field in the record,
its name and its value. FILE is named as the upgrade names files: \ and /
both separate, letter case does not count; - is standard input.

  --layout LAYOUT  config-1.0 (777 bytes), config-1.5 (1033), player-1.0
                   (325) or player-1.5 (327), for every FILE; without it the
                   layout follows the name (Quorvex.Cfg by its size,
                   NewCfg.Qvx, Players.Qvx, Player.Qvx, NewPlay.Qvx) or, for
                   another name, the one layout whose record size divides
                   the file's size
  -h, --help       this text
  --version        the version

Exit status, the highest of those of the files: 0 every byte shown, 1 a file
cannot be read or ends in a short tail, 2 usage error or no layout to be
chosen.
)";

using tools::Visible;

constexpr std::string_view kTool = "zelq-records";
constexpr tools::OptionSpec kOptions[] = {{"layout", true}};

// Returns the status it was given, so a caller can report and leave in one statement. Messages go
// to stderr, which keeps stdout to the records alone.
int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "zelq-records: %s\n", message.c_str());
  return status;
}

// A directory cannot be opened as a file: say so rather than "access denied".
std::string OpenFailure(const std::string& file, int code) {
  // Asked only after an open has failed. The attributes count only if the query itself returned 0;
  // otherwise the meaning of the open's own code is reported.
  std::uint8_t attributes = 0;
  if (host::FileAttributes(file, attributes) == 0 && (attributes & host::kDirectory) != 0)
    return "a directory, not a file";
  return tools::CodeMeaning(code);
}

// Reads up to a record; fewer bytes only at the end.
using Reader = std::function<int(std::span<std::byte> record, std::size_t& got)>;

// Shows the `size` bytes that `read` gives, of the file shown as `shown` and
// named `name`, after a blank line when another was shown before; its exit
// status.
int ShowRecords(const std::string& shown, const std::string& name, std::uint64_t size,
                const records::Layout* chosen, bool& shownBefore, const Reader& read) {
  std::string why;
  const records::Layout* layout = chosen != nullptr ? chosen : records::LayoutFor(name, size, why);
  if (layout == nullptr) return Fail(2, shown + ": " + why + "; say which with --layout");

  const std::uint64_t count = size / layout->recordSize;
  const std::uint64_t tail = size % layout->recordSize;
  if (shownBefore) std::printf("\n");
  shownBefore = true;
  std::printf("%s: %s records of %zu bytes, %llu of them", shown.c_str(), layout->title.data(),
              layout->recordSize, static_cast<unsigned long long>(count));
  if (tail != 0)
    std::printf(", and a short tail of %llu bytes", static_cast<unsigned long long>(tail));
  std::printf("\n");

  std::vector<std::byte> record(layout->recordSize);
  for (std::uint64_t k = 0; k < count; ++k) {
    std::size_t got = 0;
    int code = read(record, got);
    if (code == 0 && got < record.size()) code = 100;  // the file shrank meanwhile
    if (code != 0)
      return Fail(1, shown + ", record " + std::to_string(k) + ": " + tools::CodeMeaning(code));
    std::printf("record %llu at byte %llu\n", static_cast<unsigned long long>(k),
                static_cast<unsigned long long>(k * layout->recordSize));
    records::PrintRecord(*layout, record, stdout);
  }
  if (tail != 0) {
    std::printf("a short tail of %llu bytes at byte %llu: no whole record\n",
                static_cast<unsigned long long>(tail),
                static_cast<unsigned long long>(count * layout->recordSize));
    return 1;
  }
  return 0;
}

int Show(const std::string& file, const records::Layout* chosen, bool& shownBefore) {
  const std::string shown = Visible(file);
  host::FileHandle handle = host::kNoFile;
  if (int code = host::FileOpen(file, host::Access::Read, handle))
    return Fail(1, shown + ": " + OpenFailure(file, code));
  std::int64_t size = 0, start = 0;
  int status = 0;
  if (int code = host::FileSeek(handle, 0, host::SeekFrom::End, size);
      code != 0 || (code = host::FileSeek(handle, 0, host::SeekFrom::Start, start)) != 0) {
    status = Fail(1, shown + ": " + tools::CodeMeaning(code));
  } else {
    status = ShowRecords(shown, file, static_cast<std::uint64_t>(size), chosen, shownBefore,
                         [&](std::span<std::byte> record, std::size_t& got) {
                           return host::FileRead(handle, record, got);
                         });
  }
  host::FileClose(handle);
  return status;
}

// Standard input, as cat reads "-": whole first, as its size may choose the
// layout; a pipe gives its bytes a part at a time.
int ShowStandardInput(const records::Layout* chosen, bool& shownBefore) {
  const std::string shown = "(standard input)";
  std::string bytes;
  std::vector<std::byte> part(1 << 16);
  for (;;) {
    std::size_t got = 0;
    if (int code = host::FileRead(host::StandardInput(), part, got))
      return Fail(1, shown + ": " + tools::CodeMeaning(code));
    if (got == 0) break;
    bytes.append(reinterpret_cast<const char*>(part.data()), got);
  }
  std::size_t at = 0;
  return ShowRecords(shown, "", bytes.size(), chosen, shownBefore,
                     [&](std::span<std::byte> record, std::size_t& got) {
                       got = std::min(record.size(), bytes.size() - at);
                       std::memcpy(record.data(), bytes.data() + at, got);
                       at += got;
                       return 0;
                     });
}

}  // namespace

int main(int argc, char** argv) {
  tools::CommandLine line = tools::ParseCommandLine(argc, argv, kTool, kOptions, kUsage);
  if (line.exitStatus) return *line.exitStatus;
  const records::Layout* chosen = nullptr;
  for (const tools::Option& option : line.options) {
    chosen = records::LayoutNamed(option.value);
    if (chosen == nullptr) return tools::UsageError(kTool, "no layout " + Visible(option.value));
  }
  if (line.operands.empty()) return tools::UsageError(kTool, "no FILE given");
  int status = 0;
  bool shownBefore = false;
  for (const std::string& file : line.operands)
    status = std::max(status, file == "-" ? ShowStandardInput(chosen, shownBefore)
                                          : Show(file, chosen, shownBefore));
  return status;
}
