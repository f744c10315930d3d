/*
 * Turns the raw bytes of one record into aligned text lines, driven entirely by the layout's field
 * list. Each field's value is cut from the record by offset and size, so the record must be at
 * least as long as the furthest field reaches.
 */
#include "records/print.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "common/visible.hpp"

namespace zelq::records {
namespace {

// Fills from the right, keeping leading zeros: 1000 in 4 digits becomes 03E8.
std::string Hex(std::uint64_t value, std::size_t digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(digits, '0');
  for (std::size_t i = digits; i-- > 0; value >>= 4) text[i] = kDigits[value & 0xF];
  return text;
}

}  // namespace

std::string FieldValue(const Field& field, std::span<const std::byte> record) {
  auto bytes = record.subspan(field.offset, field.size);
  if (field.text) {
    // The first byte is the length: a 51-byte field holds at most 50 characters, even if that byte
    // says 60.
    std::size_t capacity = field.size - 1;
    std::size_t length = std::to_integer<std::size_t>(bytes[0]);
    std::size_t shown = std::min(length, capacity);
    std::string value = "length " + std::to_string(length);
    if (length > capacity) value += " (cut to " + std::to_string(capacity) + ")";
    std::string_view text(reinterpret_cast<const char*>(bytes.data()) + 1, shown);
    return value + " \"" + tools::Visible(text) + "\"";
  }
  std::uint64_t number = 0;
  // Runs from the last byte down, as the lowest comes first: E8 03 gives 3, then 3 * 256 + 232 =
  // 1000.
  for (std::size_t i = bytes.size(); i-- > 0;)
    number = number << 8 | std::to_integer<std::uint64_t>(bytes[i]);
  return std::to_string(number) + " (0x" + Hex(number, 2 * bytes.size()) + ")";
}

void PrintRecord(const Layout& layout, std::span<const std::byte> record, std::FILE* out) {
  std::size_t width = 0;
  for (const Field& field : layout.fields) width = std::max(width, field.name.size());
  for (const Field& field : layout.fields) {
    std::string name(field.name);
    name.resize(width, ' ');
    std::fprintf(out, "  %4zu  %s  %s\n", field.offset, name.c_str(),
                 FieldValue(field, record).c_str());
  }
}

}  // namespace zelq::records
