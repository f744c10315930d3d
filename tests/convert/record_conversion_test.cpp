// One record at a time: bytes in at the 1.0 offsets, bytes out at the 1.5
// offsets, every other byte of the new record zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "convert/config.hpp"
#include "convert/player.hpp"

namespace zelq {
namespace {

struct Patch {
  std::size_t offset;
  std::string bytes;
};

// Takes ints so that values above 7F can be listed without a narrowing error; the cast keeps their
// low eight bits.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

std::string Repeat(std::size_t count, int value) {
  return std::string(count, static_cast<char>(value));
}

// A counted text as it lies on disk: the length byte, then the characters.
std::string Counted(int length, const std::string& characters) {
  // The length is not checked against the characters, because some cases need a mismatch: 60 with
  // 50 letters behind it, or 0 with junk.
  return std::string(1, static_cast<char>(length)) + characters;
}

// Neighbouring characters differ, so a text shifted by one byte no longer compares equal.
std::string Letters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('A' + i % 26));
  return text;
}

// Each patch overwrites as many bytes as it holds, so the record keeps its size. A patch must end
// within the record, or it would lengthen the string.
std::string Record(std::size_t size, const std::vector<Patch>& patches) {
  std::string bytes(size, '\0');
  for (const auto& patch : patches) bytes.replace(patch.offset, patch.bytes.size(), patch.bytes);
  return bytes;
}

template <typename Record>
Record FromBytes(const std::string& bytes) {
  Record record;
  auto target = BytesOf(record);
  // Ties the sizes used in the tests, 325 and 777, to the record types. The copy below needs them
  // equal, as it writes one target byte for each source byte.
  EXPECT_EQ(bytes.size(), target.size());
  std::transform(bytes.begin(), bytes.end(), target.begin(),
                 [](char c) { return static_cast<std::byte>(c); });
  return record;
}

template <typename Record>
std::string ToBytes(const Record& record) {
  std::string bytes;
  for (std::byte b : BytesOf(record)) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// Both lists are laid over zeros, so a byte that converted leaves out is expected to be zero. That
// is how the junk behind a text, EE in the old record, is shown not to be carried along.
struct Case {
  const char* what;
  std::vector<Patch> old;
  std::vector<Patch> converted;
};

// widenedNumber is one byte at 61 in the old record and two, low byte first, at 61 and 62 in the
// new one. What follows moves on by one: long2 from 62 to 63, longText from 69 to 70. With its 256
// bytes longText ends at 325, and addedByte at 326 makes 327.
TEST(PlayerRecordTest, FieldsKeepTheirValuesOneByteFurtherFromWidenedNumberOn) {
  const std::string junk = Repeat(255, 0xEE);
  const Case cases[] = {
      {"all zero gives all zero, addedByte 0 included", {}, {}},
      {"old bytes 57 to 68 of 01 to 0C",
       {{57, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}},
       {{57, Bytes({1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 11, 12})}}},
      {"widenedNumber FF is 255, not -1", {{61, Bytes({0xFF})}}, {{61, Bytes({0xFF, 0x00})}}},
      {"widenedNumber 80 is 128", {{61, Bytes({0x80})}}, {{61, Bytes({0x80, 0x00})}}},
      {"byte1 to byte6 and long1 at FF stay in place", {{51, Repeat(10, 0xFF)}},
       {{51, Repeat(10, 0xFF)}}},
      {"long2, word1 and byte7 at FF move on by one", {{62, Repeat(7, 0xFF)}},
       {{63, Repeat(7, 0xFF)}}},
      {"word1 FFFF beside long2 0000 and byte7 0", {{66, Bytes({0xFF, 0xFF})}},
       {{67, Bytes({0xFF, 0xFF})}}},
      {"empty shortText: the bytes behind its length are not carried",
       {{0, Counted(0, junk.substr(0, 50))}}, {}},
      {"shortText of 3 characters with junk behind", {{0, Counted(3, "abc" + junk.substr(0, 47))}},
       {{0, Counted(3, "abc")}}},
      {"shortText at its capacity of 50", {{0, Counted(50, Letters(50))}},
       {{0, Counted(50, Letters(50))}}},
      {"shortText length 60 is cut to 50", {{0, Counted(60, Letters(50))}},
       {{0, Counted(50, Letters(50))}}},
      {"shortText length 255 is cut to 50", {{0, Counted(255, Letters(50))}},
       {{0, Counted(50, Letters(50))}}},
      {"empty longText with junk behind", {{69, Counted(0, junk)}}, {}},
      {"longText of 5 characters with junk behind",
       {{69, Counted(5, "vwxyz" + junk.substr(0, 250))}}, {{70, Counted(5, "vwxyz")}}},
      {"longText at its capacity of 255", {{69, Counted(255, Letters(255))}},
       {{70, Counted(255, Letters(255))}}},
  };
  for (const auto& c : cases) {
    auto old = FromBytes<OldPlayerRecord>(Record(325, c.old));
    EXPECT_EQ(ToBytes(ConvertPlayerRecord(old)), Record(327, c.converted)) << c.what;
  }
}

// The old fields keep their offsets. The last old text fills 521 to 776, and the added one takes
// the 256 bytes from 777 on, which gives 1033.
TEST(ConfigRecordTest, FieldsKeepTheirValuesAndAddedTextIsSetMe) {
  const std::string junk = Repeat(255, 0xEE);
  const Case cases[] = {
      {"all zero", {}, {}},
      {"numbers FFFF and byteValue FF", {{512, Repeat(9, 0xFF)}}, {{512, Repeat(9, 0xFF)}}},
      {"numbers 0000, FFFF, 1234 and 8000, byteValue 7F",
       {{512, Bytes({0x00, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0x7F})}},
       {{512, Bytes({0x00, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0x7F})}}},
      {"three texts at their capacity of 255",
       {{0, Counted(255, Letters(255))}, {256, Counted(255, Letters(255))},
        {521, Counted(255, Letters(255))}},
       {{0, Counted(255, Letters(255))}, {256, Counted(255, Letters(255))},
        {521, Counted(255, Letters(255))}}},
      {"three empty texts with junk behind",
       {{0, Counted(0, junk)}, {256, Counted(0, junk)}, {521, Counted(0, junk)}}, {}},
      {"short texts with junk behind",
       {{0, Counted(6, "C:\\BBS" + junk.substr(6))},
        {256, Counted(1, "x" + junk.substr(1))},
        {521, Counted(254, Letters(254) + junk.substr(254))}},
       {{0, Counted(6, "C:\\BBS")}, {256, Counted(1, "x")}, {521, Counted(254, Letters(254))}}},
  };
  for (const auto& c : cases) {
    auto old = FromBytes<OldConfigRecord>(Record(777, c.old));
    // The added text is the same in each case, so its patch joins a copy of the list here instead
    // of standing in the table: the length 7 at 777, the characters from 778.
    std::vector<Patch> converted = c.converted;
    converted.push_back({777, Counted(7, "Set Me!")});
    EXPECT_EQ(ToBytes(ConvertConfigRecord(old)), Record(1033, converted)) << c.what;
  }
}

}  // namespace
}  // namespace zelq
