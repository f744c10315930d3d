#include "convert/leftovers.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "convert/node_files.hpp"
#include "convert/records.hpp"
#include "convert/steps.hpp"
#include "support/fileio.hpp"
#include "support/paths.hpp"

namespace zelq {
namespace {

struct Prefix {
  bool begins = true;  // the whole of the shorter file stands at the start of the longer
  bool beginsAsKept = true;  // so it does, but for NULs of the shorter where writes were lost
  std::uint64_t shorterSize = 0, longerSize = 0;
};

// Both files read to their ends side by side, their bytes compared as they
// come; neither is held whole.
Prefix ComparePrefix(const std::string& shorterName, const std::string& longerName) {
  TextFile shorter = MakeTextFile(shorterName), longer = MakeTextFile(longerName);
  OpenExisting(shorter);
  CheckIo<steps::kPrefixOpened>();
  OpenExisting(longer);
  CheckIo<steps::kPrefixOpened>();
  Prefix prefix;
  std::span<const std::byte> a, b;
  bool aEnded = false, bEnded = false;
  while (!aEnded || !bEnded) {
    if (a.empty() && !aEnded) {
      a = TakeBytes(shorter);
      CheckIo<steps::kPrefixRead>();
      prefix.shorterSize += a.size();
      aEnded = a.empty();
    }
    if (b.empty() && !bEnded) {
      b = TakeBytes(longer);
      CheckIo<steps::kPrefixRead>();
      prefix.longerSize += b.size();
      bEnded = b.empty();
    }
    std::size_t length = std::min(a.size(), b.size());
    if (length > 0 && std::memcmp(a.data(), b.data(), length) != 0) {
      prefix.begins = false;
      prefix.beginsAsKept = prefix.beginsAsKept && KeptAsWritten(a.first(length), b.first(length));
    }
    if (bEnded && !a.empty()) prefix.begins = prefix.beginsAsKept = false;
    // Past the other's end, a file's bytes are only counted.
    a = bEnded ? std::span<const std::byte>() : a.subspan(length);
    b = aEnded ? std::span<const std::byte>() : b.subspan(length);
  }
  CloseFile(longer);
  CheckIo<steps::kPrefixClosed>();
  CloseFile(shorter);
  CheckIo<steps::kPrefixClosed>();
  return prefix;
}

// A leftover beside no old file is complete when it holds whole records: the
// converter deletes the old file only then. Anything else is none of its
// stages.
ConversionStart LoneLeftoverStart(const std::string& name, std::uint64_t recordSize) {
  TextFile file = MakeTextFile(name);
  OpenExisting(file);
  CheckIo<steps::kLoneLeftoverOpened>();
  std::uint64_t size = 0;
  for (;;) {
    std::size_t bytes = TakeBytes(file).size();
    CheckIo<steps::kLoneLeftoverRead>();
    if (bytes == 0) break;
    size += bytes;
  }
  CloseFile(file);
  CheckIo<steps::kLoneLeftoverClosed>();
  return size % recordSize == 0 ? ConversionStart::FromLeftover : ConversionStart::Undecidable;
}

}  // namespace

ConversionStart PlayerStart(int node) {
  if (FileExists<steps::kPlayersSought>(PlayerOldFile(node))) return ConversionStart::FromOld;
  const std::string temp = PlayerTempFile(node);
  if (!FileExists<steps::kPlayerLeftoverSought>(temp)) return ConversionStart::FromOld;
  return LoneLeftoverStart(temp, sizeof(NewPlayerRecord));
}

ConfigLayout ConfigLayoutOf(std::string_view name, std::uint64_t size) {
  constexpr std::uint64_t kNew = sizeof(NewConfigRecord);
  if (size == 0 || size % kNew != 0) return ConfigLayout::Old;
  if (size % sizeof(OldConfigRecord) != 0) return ConfigLayout::New;
  // The counted text: its length byte, then its characters.
  const std::string added = static_cast<char>(kPresetText.size()) + std::string(kPresetText);
  constexpr std::uint64_t kAt = offsetof(NewConfigRecord, addedText);
  TextFile file = MakeTextFile(std::string(name));
  OpenExisting(file);
  CheckIo<steps::kLayoutOpened>();
  std::uint64_t at = 0, showing = 0;
  bool shows = true;
  for (;;) {
    std::span<const std::byte> bytes = TakeBytes(file);
    CheckIo<steps::kLayoutRead>();
    if (bytes.empty()) break;
    for (std::byte byte : bytes) {
      const std::uint64_t inRecord = at++ % kNew;
      if (inRecord >= kAt && inRecord < kAt + added.size())
        shows = shows && byte == static_cast<std::byte>(added[inRecord - kAt]);
      if (inRecord == kNew - 1) showing += std::exchange(shows, true);
    }
  }
  CloseFile(file);
  CheckIo<steps::kLayoutClosed>();
  // A file that another changes meanwhile is not guessed at either.
  if (at != size) return ConfigLayout::Unknown;
  if (showing == 0) return ConfigLayout::Old;
  return showing == size / kNew ? ConfigLayout::New : ConfigLayout::Unknown;
}

bool KeptAsWritten(std::span<const std::byte> kept, std::span<const std::byte> written) {
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] != written[i] && kept[i] != std::byte{0}) return false;
  }
  return true;
}

bool CutShortOf(std::string_view part, std::string_view whole) {
  Prefix prefix = ComparePrefix(std::string(part), std::string(whole));
  return prefix.beginsAsKept && (!prefix.begins || prefix.shorterSize < prefix.longerSize);
}

ConversionStart ConfigStart(std::string_view base, int node) {
  const std::string config = ConfigFileUnder(base, node);
  const std::string temp = ConfigTempFileUnder(base, node);
  if (!FileExists<steps::kConfigLeftoverSought>(temp)) return ConversionStart::FromOld;
  if (!FileExists<steps::kConfigSought>(config)) return LoneLeftoverStart(temp, sizeof(NewConfigRecord));
  Prefix prefix = ComparePrefix(config, temp);
  // A 1.0 file of one record with clean text fields is the start of its own
  // conversion; whole 1.5 records tell the finished copy from one cut short.
  if (prefix.begins && prefix.longerSize % sizeof(NewConfigRecord) == 0)
    return ConversionStart::FromLeftover;
  return ConfigLayoutOf(config, prefix.shorterSize) == ConfigLayout::Old
             ? ConversionStart::FromOld
             : ConversionStart::Undecidable;
}

std::string ConfigRecordSource(int node) {
  const std::string config = ConfigTrigger(node);
  const std::string temp = ConfigTempFileUnder("", node);
  if (!FileExists<steps::kRecordLeftoverSought>(temp)) return config;
  // Where the configuration is gone, the leftover holds it alone, as pass 3
  // weighs it: read from nothing else.
  if (!FileExists<steps::kRecordConfigSought>(config)) {
    if (ConfigStart("", node) == ConversionStart::Undecidable) LeavePending(5);
    return temp;
  }
  // Where the configuration is whole, both begin with the same record.
  return ComparePrefix(config, temp).begins ? temp : config;
}

}  // namespace zelq
