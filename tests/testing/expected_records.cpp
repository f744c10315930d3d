/*
 * Builds old-format records from a fixed byte pattern and works out, offset by offset, what their
 * converted forms must look like. The Old functions lay the pattern over a whole buffer and then
 * overwrite chosen bytes, above all the length bytes of the counted texts. The Expected functions
 * walk such a buffer in steps of one old record, fill a zeroed new record field by field and
 * append it. A byte that no copy touches therefore stays zero in the result.
 */
#include "testing/expected_records.hpp"

#include <algorithm>

namespace zelq::testing {
namespace {

// Byte i of record k is (i * 7 + k * 13 + 90) mod 256, so a field copied from a wrong offset or a
// wrong record shows up: byte 2 of record 1 is 14 + 13 + 90 = 117, its neighbour 124.
std::string Patterned(std::size_t count, std::size_t size) {
  std::string bytes(count * size, '\0');
  for (std::size_t k = 0; k < count; ++k)
    for (std::size_t i = 0; i < size; ++i)
      bytes[k * size + i] = static_cast<char>((i * 7 + k * 13 + 0x5A) & 0xFF);
  return bytes;
}

// Calls `length` with each record's number and stores the low eight bits at `offset` in that
// record. The function pointer takes lambdas without captures only.
void SetByte(std::string& records, std::size_t size, std::size_t offset,
               std::size_t (*length)(std::size_t k)) {
  for (std::size_t k = 0; k * size < records.size(); ++k)
    records[k * size + offset] = static_cast<char>(length(k));
}

// A counted text: its length byte, cut to the capacity, and that many
// characters; the bytes behind them stay zero.
void CopyText(std::string& to, std::size_t toOffset, std::string_view from,
              std::size_t fromOffset, std::size_t capacity) {
  // Through unsigned char, because a plain char may be signed: a length of 200 would turn
  // negative, then huge as a size_t, and be cut to the capacity instead of staying 200.
  std::size_t length =
      std::min<std::size_t>(static_cast<unsigned char>(from[fromOffset]), capacity);
  to[toOffset] = static_cast<char>(length);
  // As many characters go in as come out, so the record keeps its size and later offsets stay
  // valid.
  to.replace(toOffset + 1, length, from.substr(fromOffset + 1, length));
}

void CopyBytes(std::string& to, std::size_t toOffset, std::string_view from,
               std::size_t fromOffset, std::size_t count) {
  to.replace(toOffset, count, from.substr(fromOffset, count));
}

}  // namespace

std::string OldPlayers(std::size_t count) {
  std::string records = Patterned(count, kOldPlayerSize);
  // Gives 0, 17, 34, 51, 7, ...: record 3 exceeds the text's capacity of 50, which makes CopyText
  // cut it.
  SetByte(records, kOldPlayerSize, 0, [](std::size_t k) { return k * 17 % 61; });
  // Gives 255, 100, 201, 46, ...; the text of 255 characters from offset 70 ends exactly at the
  // record's end, 325.
  SetByte(records, kOldPlayerSize, 69, [](std::size_t k) { return (255 + k * 101) % 256; });
  // widenedNumber above 127, where a sign would show
  SetByte(records, kOldPlayerSize, 61, [](std::size_t k) { return (200 + k * 97) % 256; });
  return records;
}

std::string OldConfigs(std::size_t count) {
  std::string records = Patterned(count, kOldConfigSize);
  // The three texts start at different lengths, 255, 0 and 7, so that one record already covers a
  // full and an empty text; record 1 has 36, 53 and 98.
  SetByte(records, kOldConfigSize, 0, [](std::size_t k) { return (255 + k * 37) % 256; });
  SetByte(records, kOldConfigSize, 256, [](std::size_t k) { return k * 53 % 256; });
  SetByte(records, kOldConfigSize, 521, [](std::size_t k) { return (7 + k * 91) % 256; });
  return records;
}

// Needs at least one record and a hostDir of at most 255 characters, as one byte holds its length
// and the next text begins at offset 256. Pattern bytes remain behind the name.
std::string OldConfigsNaming(std::string_view hostDir, std::size_t count) {
  std::string records = OldConfigs(count);
  records[0] = static_cast<char>(hostDir.size());
  records.replace(1, hostDir.size(), hostDir);
  return records;
}

std::string ExpectedPlayers(std::string_view old) {
  std::string converted;
  // Only whole records pass: 700 bytes give two records, and the 50 bytes left over are dropped.
  for (std::size_t at = 0; at + kOldPlayerSize <= old.size(); at += kOldPlayerSize) {
    std::string_view o = old.substr(at, kOldPlayerSize);
    std::string record(kNewPlayerSize, '\0');
    CopyText(record, 0, o, 0, 50);
    CopyBytes(record, 51, o, 51, 10);  // byte1 to byte6, long1
    // The one-byte number becomes two bytes, low byte first, so everything behind it moves up by
    // one: old offset 62 lands at 63, and the text at 69 lands at 70.
    record[61] = o[61];                // widenedNumber, high byte 0
    CopyBytes(record, 63, o, 62, 7);   // long2, word1, byte7
    CopyText(record, 70, o, 69, 255);
    converted += record;  // addedByte, the last, stays 0
  }
  return converted;
}

std::string ExpectedConfigs(std::string_view old) {
  std::string converted;
  for (std::size_t at = 0; at + kOldConfigSize <= old.size(); at += kOldConfigSize) {
    std::string_view o = old.substr(at, kOldConfigSize);
    std::string record(kNewConfigSize, '\0');
    // The first 777 bytes keep their offsets, but not necessarily their contents: what lies behind
    // a text's length in the old record becomes zero here.
    CopyText(record, 0, o, 0, 255);
    CopyText(record, 256, o, 256, 255);
    CopyBytes(record, 512, o, 512, 9);  // number1 to number4, byteValue
    CopyText(record, 521, o, 521, 255);
    // The new text is appended at the old record's end; its literal carries its own length byte,
    // 7, and 777 + 256 gives the new size of 1033.
    CopyText(record, 777, "\x07Set Me!", 0, 255);
    converted += record;
  }
  return converted;
}

}  // namespace zelq::testing
