// One record, field by field: offset in the record, field name, value.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>

#include "records/layouts.hpp"

namespace zelq::records {

// A text: "length 15 "Node 0 record 0"", bytes outside 0x20 to 0x7E and '<'
// itself as <XX>; a length byte beyond the capacity adds "(cut to 50)".
// A number: "1000 (0x03E8)", unsigned, little-endian.
std::string FieldValue(const Field& field, std::span<const std::byte> record);

void PrintRecord(const Layout& layout, std::span<const std::byte> record, std::FILE* out);

}  // namespace zelq::records
