/*
 * Describes the four record layouts as tables of fields and chooses the one that fits a file. The
 * tables are computed at compile time from the converters' structs, checked for gaps, and gathered
 * in kLayouts, which every lookup reads. A caller can take the whole list, ask for a layout by its
 * option name, or have one picked from a file's name and size. In that last case the name decides
 * first, and the size alone counts only for names that are not known. The pointers handed out lead
 * into the constant table and stay valid for the whole run; null means that no layout was settled
 * on.
 */
#include "records/layouts.hpp"

#include <array>

#include "convert/leftovers.hpp"
#include "convert/records.hpp"
#include "support/paths.hpp"

namespace zelq::records {
namespace {

// Only text fields are wider than four bytes.
constexpr Field FieldOf(std::string_view name, std::size_t offset, std::size_t size) {
  // The last value marks a text by size alone, so a number wider than four bytes would be taken
  // for a text.
  return {name, offset, size, size > 4};
}

// Offsets and sizes are those of the converters' own structs, so the viewer
// reads every field where the upgrade writes it.
constexpr std::array kOldConfig = {
    FieldOf("hostDir", offsetof(OldConfigRecord, hostDir), sizeof OldConfigRecord::hostDir),
    FieldOf("secondText", offsetof(OldConfigRecord, secondText),
            sizeof OldConfigRecord::secondText),
    FieldOf("number1", offsetof(OldConfigRecord, number1), sizeof OldConfigRecord::number1),
    FieldOf("number2", offsetof(OldConfigRecord, number2), sizeof OldConfigRecord::number2),
    FieldOf("number3", offsetof(OldConfigRecord, number3), sizeof OldConfigRecord::number3),
    FieldOf("number4", offsetof(OldConfigRecord, number4), sizeof OldConfigRecord::number4),
    FieldOf("byteValue", offsetof(OldConfigRecord, byteValue), sizeof OldConfigRecord::byteValue),
    FieldOf("thirdText", offsetof(OldConfigRecord, thirdText), sizeof OldConfigRecord::thirdText),
};

// The fields of the 1.0 record in the same order, with addedText at the end.
constexpr std::array kNewConfig = {
    FieldOf("hostDir", offsetof(NewConfigRecord, hostDir), sizeof NewConfigRecord::hostDir),
    FieldOf("secondText", offsetof(NewConfigRecord, secondText),
            sizeof NewConfigRecord::secondText),
    FieldOf("number1", offsetof(NewConfigRecord, number1), sizeof NewConfigRecord::number1),
    FieldOf("number2", offsetof(NewConfigRecord, number2), sizeof NewConfigRecord::number2),
    FieldOf("number3", offsetof(NewConfigRecord, number3), sizeof NewConfigRecord::number3),
    FieldOf("number4", offsetof(NewConfigRecord, number4), sizeof NewConfigRecord::number4),
    FieldOf("byteValue", offsetof(NewConfigRecord, byteValue), sizeof NewConfigRecord::byteValue),
    FieldOf("thirdText", offsetof(NewConfigRecord, thirdText), sizeof NewConfigRecord::thirdText),
    FieldOf("addedText", offsetof(NewConfigRecord, addedText), sizeof NewConfigRecord::addedText),
};

// Entries have to stand in the order of the struct's members, or Tiles stops the build.
constexpr std::array kOldPlayer = {
    FieldOf("shortText", offsetof(OldPlayerRecord, shortText), sizeof OldPlayerRecord::shortText),
    FieldOf("byte1", offsetof(OldPlayerRecord, byte1), sizeof OldPlayerRecord::byte1),
    FieldOf("byte2", offsetof(OldPlayerRecord, byte2), sizeof OldPlayerRecord::byte2),
    FieldOf("byte3", offsetof(OldPlayerRecord, byte3), sizeof OldPlayerRecord::byte3),
    FieldOf("byte4", offsetof(OldPlayerRecord, byte4), sizeof OldPlayerRecord::byte4),
    FieldOf("byte5", offsetof(OldPlayerRecord, byte5), sizeof OldPlayerRecord::byte5),
    FieldOf("byte6", offsetof(OldPlayerRecord, byte6), sizeof OldPlayerRecord::byte6),
    FieldOf("long1", offsetof(OldPlayerRecord, long1), sizeof OldPlayerRecord::long1),
    FieldOf("widenedNumber", offsetof(OldPlayerRecord, widenedNumber),
            sizeof OldPlayerRecord::widenedNumber),
    FieldOf("long2", offsetof(OldPlayerRecord, long2), sizeof OldPlayerRecord::long2),
    FieldOf("word1", offsetof(OldPlayerRecord, word1), sizeof OldPlayerRecord::word1),
    FieldOf("byte7", offsetof(OldPlayerRecord, byte7), sizeof OldPlayerRecord::byte7),
    FieldOf("longText", offsetof(OldPlayerRecord, longText), sizeof OldPlayerRecord::longText),
};

// Offsets come from the new struct and not from kOldPlayer, so a field whose size differs between
// the two records shifts all that follow without an edit here.
constexpr std::array kNewPlayer = {
    FieldOf("shortText", offsetof(NewPlayerRecord, shortText), sizeof NewPlayerRecord::shortText),
    FieldOf("byte1", offsetof(NewPlayerRecord, byte1), sizeof NewPlayerRecord::byte1),
    FieldOf("byte2", offsetof(NewPlayerRecord, byte2), sizeof NewPlayerRecord::byte2),
    FieldOf("byte3", offsetof(NewPlayerRecord, byte3), sizeof NewPlayerRecord::byte3),
    FieldOf("byte4", offsetof(NewPlayerRecord, byte4), sizeof NewPlayerRecord::byte4),
    FieldOf("byte5", offsetof(NewPlayerRecord, byte5), sizeof NewPlayerRecord::byte5),
    FieldOf("byte6", offsetof(NewPlayerRecord, byte6), sizeof NewPlayerRecord::byte6),
    FieldOf("long1", offsetof(NewPlayerRecord, long1), sizeof NewPlayerRecord::long1),
    FieldOf("widenedNumber", offsetof(NewPlayerRecord, widenedNumber),
            sizeof NewPlayerRecord::widenedNumber),
    FieldOf("long2", offsetof(NewPlayerRecord, long2), sizeof NewPlayerRecord::long2),
    FieldOf("word1", offsetof(NewPlayerRecord, word1), sizeof NewPlayerRecord::word1),
    FieldOf("byte7", offsetof(NewPlayerRecord, byte7), sizeof NewPlayerRecord::byte7),
    FieldOf("longText", offsetof(NewPlayerRecord, longText), sizeof NewPlayerRecord::longText),
    FieldOf("addedByte", offsetof(NewPlayerRecord, addedByte), sizeof NewPlayerRecord::addedByte),
};

// Every byte of a record belongs to exactly one field, in order.
template <std::size_t N>
constexpr bool Tiles(const std::array<Field, N>& fields, std::size_t recordSize) {
  // The first byte that no field has covered yet. A field at 0 of size 1 followed by one at 2
  // fails, as at is 1 by then; an overlap fails the same way.
  std::size_t at = 0;
  for (const Field& field : fields) {
    if (field.offset != at) return false;
    at += field.size;
  }
  // Catches what the loop cannot: a field missing at the end, or padding after the last one.
  return at == recordSize;
}
// A member added to a struct but not to its table, or padding between members, ends the build here
// instead of showing shifted fields.
static_assert(Tiles(kOldConfig, sizeof(OldConfigRecord)));
static_assert(Tiles(kNewConfig, sizeof(NewConfigRecord)));
static_assert(Tiles(kOldPlayer, sizeof(OldPlayerRecord)));
static_assert(Tiles(kNewPlayer, sizeof(NewPlayerRecord)));

// The first text of each entry is what LayoutNamed compares. The order matters too, since the
// functions below pick entries by index.
constexpr std::array<Layout, 4> kLayouts = {{
    {"config-1.0", "1.0 configuration", sizeof(OldConfigRecord), kOldConfig},
    {"config-1.5", "1.5 configuration", sizeof(NewConfigRecord), kNewConfig},
    {"player-1.0", "1.0 player", sizeof(OldPlayerRecord), kOldPlayer},
    {"player-1.5", "1.5 player", sizeof(NewPlayerRecord), kNewPlayer},
}};

const Layout& OldConfig() { return kLayouts[0]; }
const Layout& NewConfig() { return kLayouts[1]; }
const Layout& OldPlayer() { return kLayouts[2]; }
const Layout& NewPlayer() { return kLayouts[3]; }

// Cuts at DOS and host separators alike and at a drive's colon: "Z:\Quor3\Players.Qvx" gives
// "PLAYERS.QVX". The result is in upper case, so the names LayoutFor compares it with must be as
// well.
std::string LastComponent(std::string_view name) {
  std::size_t cut = name.find_last_of("\\/:");
  return UpperCased(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

}  // namespace

std::span<const Layout> AllLayouts() { return kLayouts; }

// The match is exact, case included.
const Layout* LayoutNamed(std::string_view option) {
  for (const Layout& layout : kLayouts)
    if (layout.option == option) return &layout;
  return nullptr;
}

// Sets why only when it returns null; on success the caller's text is left as it was.
const Layout* LayoutFor(std::string_view fileName, std::uint64_t size, std::string& why) {
  std::string name = LastComponent(fileName);
  // The converted configuration file keeps its name: the upgrade's own rule
  // tells its layout.
  if (name == "QUORVEX.CFG") {
    // Gets the path as the caller gave it, not the shortened upper-case name.
    switch (ConfigLayoutOf(fileName, size)) {
      case ConfigLayout::New: return &NewConfig();
      case ConfigLayout::Old: return &OldConfig();
      // Goes on to the refusal below and not to the comparison of sizes, so a file of this name is
      // never shown as player records.
      case ConfigLayout::Unknown: break;
    }
    why = "its size fits both layouts and only some of its records hold the text that the "
          "conversion adds";
    return nullptr;
  }
  // From here to the player files the name alone decides. The size is not compared, so a file that
  // ends within a record still gets its layout.
  if (name == "NEWCFG.QVX") return &NewConfig();
  // One letter tells the two apart: PLAYERS holds 1.0 records, PLAYER 1.5 records.
  if (name == "PLAYERS.QVX") return &OldPlayer();
  if (name == "PLAYER.QVX" || name == "NEWPLAY.QVX") return &NewPlayer();
  const Layout* fitting = nullptr;
  int fits = 0;
  for (const Layout& layout : kLayouts) {
    // Zero is a multiple of every record size, so without the first test an empty file would fit
    // all four layouts.
    if (size != 0 && size % layout.recordSize == 0) fitting = &layout, ++fits;
  }
  // fitting holds the last match and means something only when it is the sole one. A file of
  // 252525 bytes is 325 records of 777 bytes or 777 of 325, so it is refused as fitting more than
  // one.
  if (fits == 1) return fitting;
  why = fits == 0 ? "its name is none of the upgrade's and its size fits no layout"
                  : "its name is none of the upgrade's and its size fits more than one layout";
  return nullptr;
}

}  // namespace zelq::records
