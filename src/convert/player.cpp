#include "convert/player.hpp"

#include "convert/leftovers.hpp"
#include "convert/record_file_conversion.hpp"
#include "support/fileio.hpp"
#include "support/paths.hpp"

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
  record.widenedNumber = Le16Of(old.widenedNumber);
  record.long2 = old.long2;
  record.word1 = old.word1;
  record.byte7 = old.byte7;
  SetText(record.longText, TextOf(old.longText));
  record.addedByte = 0;
  return record;
}

std::string PlayerTempFile(int node) { return "QUOR" + NodeText(node) + "\\NewPlay.Qvx"; }

void ConvertPlayerFile(int node) {
  std::string dir = "QUOR" + NodeText(node);
  const RecordFileNames names = {dir + "\\Players.Qvx", PlayerTempFile(node),
                                 dir + "\\Player.Qvx", __FILE__};
  ConversionStart start = PlayerStart(dir);
  if (start == ConversionStart::Undecidable) LeavePending(5);
  CheckIo();
  if (start == ConversionStart::FromLeftover) return CopyBack<NewPlayerRecord>(names);
  ConvertRecordFile<OldPlayerRecord, NewPlayerRecord>(names, ConvertPlayerRecord);
}

}  // namespace zelq
