// 1.0 records to feed the converters, and the 1.5 records they must make of
// them, computed from the byte offsets of the layouts alone: neither the
// converters nor the record structs take part.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelq::testing {

inline constexpr std::size_t kOldPlayerSize = 325;
inline constexpr std::size_t kNewPlayerSize = 327;
inline constexpr std::size_t kOldConfigSize = 777;
inline constexpr std::size_t kNewConfigSize = 1033;

// Records with every byte set, bytes past a text's length too, no two alike;
// the length bytes run through 0, full capacity and (players) damaged ones,
// and widenedNumber lies above 127 where a sign would show.
std::string OldPlayers(std::size_t count);
std::string OldConfigs(std::size_t count);
// The same, with the first record's hostDir naming the command list's directory.
std::string OldConfigsNaming(std::string_view hostDir, std::size_t count = 1);

// The converted whole records of a 1.0 file; a short tail gives nothing.
std::string ExpectedPlayers(std::string_view old);
std::string ExpectedConfigs(std::string_view old);

}  // namespace zelq::testing
