// What a converter finds of an earlier run that stopped on its way, and where
// it starts therefore. A temporary file is never cut while it may hold the
// only complete copy: the stages tell when it does. The old file is deleted
// only once the temporary file is complete and flushed; the final file, or
// the list, is written back from the temporary file byte for byte, so one cut
// on its way is a prefix of it.
//
// One rule for the upgrade and for zelq-check, which calls these to foresee
// what the upgrade will do. They read, never write, and stop the program on a
// failed file operation as the upgrade does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelq {

// Where a conversion begins, as the files left by an earlier stop show.
enum class ConversionStart {
  FromOld,       // the data stand whole in the old file: a leftover is cut and refilled
  FromLeftover,  // the leftover temporary file is the complete copy: written back first
  Undecidable,   // either may hold the only copy: stop with 5 before changing anything
};

// A leftover "NewPlay.Qvx" beside no "Players.Qvx" is complete when it holds
// whole 1.5 records, otherwise undecidable.
ConversionStart PlayerStart(int node);

// Under `base` (as the converter names the files). A leftover "NewCfg.Qvx"
// that holds whole 1.5 records is complete when "Quorvex.Cfg" is gone or is
// a prefix of it. Beside no "Quorvex.Cfg" and holding a part of a record, or
// beside a configuration in the 1.5 layout that does not begin it, it is
// undecidable.
ConversionStart ConfigStart(std::string_view base, int node);

enum class ConfigLayout { Old, New, Unknown };

// The layout of the configuration `name` of `size` bytes. The size tells,
// unless it fits both (777 x 1033 bytes, or a multiple): then the counted
// text "Set Me!" that the conversion writes at byte 777 of every 1033-byte
// record tells. Every record shows it: New; none does: Old (a 1.0 file shows
// it only where its fields were made to). Where only some do, it may be a
// converted file some of whose texts were set since: Unknown, for a second
// conversion would spoil it.
ConfigLayout ConfigLayoutOf(std::string_view name, std::uint64_t size);

// Whether `kept` holds `written` as a disk keeps a file whose writes were not
// all flushed when the power failed: each byte as written, or a NUL where a
// write was lost (`kept` as long as `written`).
bool KeptAsWritten(std::span<const std::byte> kept, std::span<const std::byte> written);

// Whether the file `part` holds a first part of the bytes of `whole`, short
// of all of them: cut on its way back from it, perhaps to nothing, perhaps
// with writes lost.
bool CutShortOf(std::string_view part, std::string_view whole);

// The node's configuration file that pass 1 reads its first record from: the
// leftover "NewCfg.Qvx" where "Quorvex.cfg" is gone or a prefix of it (cut on
// its way back, perhaps to nothing), otherwise "Quorvex.cfg"; names relative.
// A leftover alone that ConfigStart finds undecidable leaves 5 pending.
std::string ConfigRecordSource(int node);

}  // namespace zelq
