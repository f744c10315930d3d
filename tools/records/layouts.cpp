#include "records/layouts.hpp"

#include <array>

#include "convert/leftovers.hpp"
#include "convert/records.hpp"
#include "support/paths.hpp"

namespace zelq::records {
namespace {

// Only text fields are wider than four bytes.
constexpr Field F(std::string_view name, std::size_t offset, std::size_t size) {
  return {name, offset, size, size > 4};
}

// Offsets and sizes are those of the converters' own structs, so the viewer
// reads every field where the upgrade writes it.
using OC = OldConfigRecord;
using NC = NewConfigRecord;
using OP = OldPlayerRecord;
using NP = NewPlayerRecord;

constexpr std::array kOldConfig = {
    F("hostDir", offsetof(OC, hostDir), sizeof OC::hostDir),
    F("secondText", offsetof(OC, secondText), sizeof OC::secondText),
    F("number1", offsetof(OC, number1), sizeof OC::number1),
    F("number2", offsetof(OC, number2), sizeof OC::number2),
    F("number3", offsetof(OC, number3), sizeof OC::number3),
    F("number4", offsetof(OC, number4), sizeof OC::number4),
    F("byteValue", offsetof(OC, byteValue), sizeof OC::byteValue),
    F("thirdText", offsetof(OC, thirdText), sizeof OC::thirdText),
};

constexpr std::array kNewConfig = {
    F("hostDir", offsetof(NC, hostDir), sizeof NC::hostDir),
    F("secondText", offsetof(NC, secondText), sizeof NC::secondText),
    F("number1", offsetof(NC, number1), sizeof NC::number1),
    F("number2", offsetof(NC, number2), sizeof NC::number2),
    F("number3", offsetof(NC, number3), sizeof NC::number3),
    F("number4", offsetof(NC, number4), sizeof NC::number4),
    F("byteValue", offsetof(NC, byteValue), sizeof NC::byteValue),
    F("thirdText", offsetof(NC, thirdText), sizeof NC::thirdText),
    F("addedText", offsetof(NC, addedText), sizeof NC::addedText),
};

constexpr std::array kOldPlayer = {
    F("shortText", offsetof(OP, shortText), sizeof OP::shortText),
    F("byte1", offsetof(OP, byte1), sizeof OP::byte1),
    F("byte2", offsetof(OP, byte2), sizeof OP::byte2),
    F("byte3", offsetof(OP, byte3), sizeof OP::byte3),
    F("byte4", offsetof(OP, byte4), sizeof OP::byte4),
    F("byte5", offsetof(OP, byte5), sizeof OP::byte5),
    F("byte6", offsetof(OP, byte6), sizeof OP::byte6),
    F("long1", offsetof(OP, long1), sizeof OP::long1),
    F("widenedNumber", offsetof(OP, widenedNumber), sizeof OP::widenedNumber),
    F("long2", offsetof(OP, long2), sizeof OP::long2),
    F("word1", offsetof(OP, word1), sizeof OP::word1),
    F("byte7", offsetof(OP, byte7), sizeof OP::byte7),
    F("longText", offsetof(OP, longText), sizeof OP::longText),
};

constexpr std::array kNewPlayer = {
    F("shortText", offsetof(NP, shortText), sizeof NP::shortText),
    F("byte1", offsetof(NP, byte1), sizeof NP::byte1),
    F("byte2", offsetof(NP, byte2), sizeof NP::byte2),
    F("byte3", offsetof(NP, byte3), sizeof NP::byte3),
    F("byte4", offsetof(NP, byte4), sizeof NP::byte4),
    F("byte5", offsetof(NP, byte5), sizeof NP::byte5),
    F("byte6", offsetof(NP, byte6), sizeof NP::byte6),
    F("long1", offsetof(NP, long1), sizeof NP::long1),
    F("widenedNumber", offsetof(NP, widenedNumber), sizeof NP::widenedNumber),
    F("long2", offsetof(NP, long2), sizeof NP::long2),
    F("word1", offsetof(NP, word1), sizeof NP::word1),
    F("byte7", offsetof(NP, byte7), sizeof NP::byte7),
    F("longText", offsetof(NP, longText), sizeof NP::longText),
    F("addedByte", offsetof(NP, addedByte), sizeof NP::addedByte),
};

// Every byte of a record belongs to exactly one field, in order.
template <std::size_t N>
constexpr bool Tiles(const std::array<Field, N>& fields, std::size_t recordSize) {
  std::size_t at = 0;
  for (const Field& field : fields) {
    if (field.offset != at) return false;
    at += field.size;
  }
  return at == recordSize;
}
static_assert(Tiles(kOldConfig, sizeof(OC)));
static_assert(Tiles(kNewConfig, sizeof(NC)));
static_assert(Tiles(kOldPlayer, sizeof(OP)));
static_assert(Tiles(kNewPlayer, sizeof(NP)));

constexpr std::array<Layout, 4> kLayouts = {{
    {"config-1.0", "1.0 configuration", sizeof(OC), kOldConfig},
    {"config-1.5", "1.5 configuration", sizeof(NC), kNewConfig},
    {"player-1.0", "1.0 player", sizeof(OP), kOldPlayer},
    {"player-1.5", "1.5 player", sizeof(NP), kNewPlayer},
}};

const Layout& OldConfig() { return kLayouts[0]; }
const Layout& NewConfig() { return kLayouts[1]; }
const Layout& OldPlayer() { return kLayouts[2]; }
const Layout& NewPlayer() { return kLayouts[3]; }

std::string LastComponent(std::string_view name) {
  std::size_t cut = name.find_last_of("\\/:");
  return UpperCased(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

}  // namespace

std::span<const Layout> AllLayouts() { return kLayouts; }

const Layout* LayoutNamed(std::string_view option) {
  for (const Layout& layout : kLayouts)
    if (layout.option == option) return &layout;
  return nullptr;
}

const Layout* LayoutFor(std::string_view fileName, std::uint64_t size, std::string& why) {
  std::string name = LastComponent(fileName);
  // The converted configuration file keeps its name: the upgrade's own rule
  // tells its layout.
  if (name == "QUORVEX.CFG") {
    switch (ConfigLayoutOf(fileName, size)) {
      case ConfigLayout::New: return &NewConfig();
      case ConfigLayout::Old: return &OldConfig();
      case ConfigLayout::Unknown: break;
    }
    why = "its size fits both layouts and only some of its records hold the text that the "
          "conversion adds";
    return nullptr;
  }
  if (name == "NEWCFG.QVX") return &NewConfig();
  if (name == "PLAYERS.QVX") return &OldPlayer();
  if (name == "PLAYER.QVX" || name == "NEWPLAY.QVX") return &NewPlayer();
  const Layout* fitting = nullptr;
  int fits = 0;
  for (const Layout& layout : kLayouts) {
    if (size != 0 && size % layout.recordSize == 0) fitting = &layout, ++fits;
  }
  if (fits == 1) return fitting;
  why = fits == 0 ? "its name is none of the upgrade's and its size fits no layout"
                  : "its name is none of the upgrade's and its size fits more than one layout";
  return nullptr;
}

}  // namespace zelq::records
