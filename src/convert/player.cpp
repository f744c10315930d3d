/*
 * Converts a node's player file, or finishes a conversion that an earlier run left at the copy
 * back. The leftover files decide which, and the field mapping goes to the shared block conversion
 * as its callback.
 */
#include "convert/player.hpp"

#include "convert/leftovers.hpp"
#include "convert/node_files.hpp"
#include "convert/record_file_conversion.hpp"
#include "convert/steps.hpp"
#include "support/fileio.hpp"

namespace zelq {

NewPlayerRecord ConvertPlayerRecord(const OldPlayerRecord& old) {
  NewPlayerRecord record{};
  SetText(record.shortText, TextOf(old.shortText));  // a damaged length is cut to 50
  record.byte1 = old.byte1;
  record.byte2 = old.byte2;
  record.byte3 = old.byte3;
  record.byte4 = old.byte4;
  record.byte5 = old.byte5;
  record.byte6 = old.byte6;
  record.long1 = old.long1;
  // Widened without sign: a stored 200 becomes the bytes 200, 0.
  record.widenedNumber = Le16Of(old.widenedNumber);
  record.long2 = old.long2;
  record.word1 = old.word1;
  record.byte7 = old.byte7;
  SetText(record.longText, TextOf(old.longText));
  record.addedByte = 0;
  return record;
}

void ConvertPlayerFile(int node) {
  const RecordFileNames names = {PlayerOldFile(node), PlayerTempFile(node), PlayerNewFile(node),
                                 steps::kPlayerConversion};
  ConversionStart start = PlayerStart(node);
  // The pending 5 makes the check below stop the program before a file is changed.
  if (start == ConversionStart::Undecidable) LeavePending(5);
  CheckIo<steps::kPlayerLeftoverUndecided>();
  // Players.Qvx is already gone here, so only the copy back remains.
  if (start == ConversionStart::FromLeftover) {
    CheckChangeable(names);
    return CopyBack<NewPlayerRecord>(names);
  }
  ConvertRecordFile<OldPlayerRecord, NewPlayerRecord>(names, ConvertPlayerRecord);
}

}  // namespace zelq
