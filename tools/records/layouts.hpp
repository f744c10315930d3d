// The four record layouts as lists of fields, taken from the record structs
// of the converters, and the choice among them for a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelq::records {

struct Field {
  std::string_view name;
  std::size_t offset;
  std::size_t size;  // a text: its length byte and its capacity
  bool text;
};

struct Layout {
  std::string_view option;  // as --layout names it
  std::string_view title;
  std::size_t recordSize;
  std::span<const Field> fields;
};

// nullptr for an unknown name.
const Layout* LayoutNamed(std::string_view option);
// By the file's name as the upgrade names its files, and by its size; nullptr
// when neither tells, with the reason in `why`.
const Layout* LayoutFor(std::string_view fileName, std::uint64_t size, std::string& why);
std::span<const Layout> AllLayouts();

}  // namespace zelq::records
