// The four on-disk record layouts, 1.0 and 1.5, as raw little-endian bytes.
// The converters carry fields over without reading them as numbers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelq {

// One length byte, then `Capacity` bytes of which the first `length` hold the text.
template <std::size_t Capacity>
struct CountedString {
  std::uint8_t length;
  std::array<char, Capacity> text;
};

struct Le16 {
  std::array<std::uint8_t, 2> bytes;
};

struct Le32 {
  std::array<std::uint8_t, 4> bytes;
};

struct OldConfigRecord {
  CountedString<255> hostDir;  // directory of the host's command list
  CountedString<255> secondText;
  Le16 number1;
  Le16 number2;
  Le16 number3;
  Le16 number4;
  std::uint8_t byteValue;
  CountedString<255> thirdText;
};

struct NewConfigRecord {
  CountedString<255> hostDir;
  CountedString<255> secondText;
  Le16 number1;
  Le16 number2;
  Le16 number3;
  Le16 number4;
  std::uint8_t byteValue;
  CountedString<255> thirdText;
  CountedString<255> addedText;  // new in 1.5, preset to kPresetText
};

// What the conversion writes into every new record's addedText; the only
// sign by which a converted file tells itself from a 1.0 one of the same size.
inline constexpr std::string_view kPresetText = "Set Me!";

struct OldPlayerRecord {
  CountedString<50> shortText;
  std::uint8_t byte1;
  std::uint8_t byte2;
  std::uint8_t byte3;
  std::uint8_t byte4;
  std::uint8_t byte5;
  std::uint8_t byte6;
  Le32 long1;
  std::uint8_t widenedNumber;  // unsigned
  Le32 long2;
  Le16 word1;
  std::uint8_t byte7;
  CountedString<255> longText;
};

struct NewPlayerRecord {
  CountedString<50> shortText;
  std::uint8_t byte1;
  std::uint8_t byte2;
  std::uint8_t byte3;
  std::uint8_t byte4;
  std::uint8_t byte5;
  std::uint8_t byte6;
  Le32 long1;
  Le16 widenedNumber;  // zero-extended from 1.0's byte; moves the rest one on
  Le32 long2;
  Le16 word1;
  std::uint8_t byte7;
  CountedString<255> longText;
  std::uint8_t addedByte;  // new in 1.5, always 0
};

static_assert(sizeof(OldConfigRecord) == 777);
static_assert(offsetof(OldConfigRecord, secondText) == 256);
static_assert(offsetof(OldConfigRecord, number1) == 512);
static_assert(offsetof(OldConfigRecord, number4) == 518);
static_assert(offsetof(OldConfigRecord, byteValue) == 520);
static_assert(offsetof(OldConfigRecord, thirdText) == 521);

static_assert(sizeof(NewConfigRecord) == 1033);
static_assert(offsetof(NewConfigRecord, thirdText) == 521);
static_assert(offsetof(NewConfigRecord, addedText) == 777);

static_assert(sizeof(OldPlayerRecord) == 325);
static_assert(offsetof(OldPlayerRecord, byte1) == 51);
static_assert(offsetof(OldPlayerRecord, byte6) == 56);
static_assert(offsetof(OldPlayerRecord, long1) == 57);
static_assert(offsetof(OldPlayerRecord, widenedNumber) == 61);
static_assert(offsetof(OldPlayerRecord, long2) == 62);
static_assert(offsetof(OldPlayerRecord, word1) == 66);
static_assert(offsetof(OldPlayerRecord, byte7) == 68);
static_assert(offsetof(OldPlayerRecord, longText) == 69);

static_assert(sizeof(NewPlayerRecord) == 327);
static_assert(offsetof(NewPlayerRecord, long1) == 57);
static_assert(offsetof(NewPlayerRecord, widenedNumber) == 61);
static_assert(offsetof(NewPlayerRecord, long2) == 63);
static_assert(offsetof(NewPlayerRecord, word1) == 67);
static_assert(offsetof(NewPlayerRecord, byte7) == 69);
static_assert(offsetof(NewPlayerRecord, longText) == 70);
static_assert(offsetof(NewPlayerRecord, addedByte) == 326);

template <typename Record>
std::span<std::byte, sizeof(Record)> BytesOf(Record& record) {
  return std::as_writable_bytes(std::span<Record, 1>(&record, 1));
}

template <typename Record>
std::span<const std::byte, sizeof(Record)> BytesOf(const Record& record) {
  return std::as_bytes(std::span<const Record, 1>(&record, 1));
}

template <std::size_t Capacity>
std::string TextOf(const CountedString<Capacity>& field) {
  // A damaged length byte may claim more than the field holds.
  return std::string(field.text.data(), std::min<std::size_t>(field.length, Capacity));
}

// The text in the field, cut to its capacity; the bytes behind it zero.
template <std::size_t Capacity>
void SetText(CountedString<Capacity>& field, std::string_view text) {
  field = {};
  field.length = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
  text.copy(field.text.data(), field.length);
}

inline std::uint16_t ValueOf(Le16 number) {
  return static_cast<std::uint16_t>(number.bytes[0] | number.bytes[1] << 8);
}

inline std::uint32_t ValueOf(Le32 number) {
  return static_cast<std::uint32_t>(number.bytes[0]) | number.bytes[1] << 8 |
         number.bytes[2] << 16 | static_cast<std::uint32_t>(number.bytes[3]) << 24;
}

inline Le16 Le16Of(std::uint16_t value) {
  return {{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}};
}

inline Le32 Le32Of(std::uint32_t value) {
  return {{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

}  // namespace zelq
