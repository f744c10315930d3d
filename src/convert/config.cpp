#include "convert/config.hpp"

#include "convert/leftovers.hpp"
#include "convert/node_files.hpp"
#include "convert/record_file_conversion.hpp"
#include "convert/steps.hpp"
#include "support/fileio.hpp"

namespace zelq {

NewConfigRecord ConvertConfigRecord(const OldConfigRecord& old) {
  NewConfigRecord record{};
  SetText(record.hostDir, TextOf(old.hostDir));
  SetText(record.secondText, TextOf(old.secondText));
  record.number1 = old.number1;
  record.number2 = old.number2;
  record.number3 = old.number3;
  record.number4 = old.number4;
  record.byteValue = old.byteValue;
  SetText(record.thirdText, TextOf(old.thirdText));
  // ConfigLayoutOf looks for this text when a size fits both layouts.
  SetText(record.addedText, kPresetText);
  return record;
}

namespace {

// A run over a finished tree passes over what it finished; a file that may be
// either is not guessed at.
bool AlreadyConverted(RecordFile& config) {
  // 2066 bytes, twice 1033 but no multiple of 777, give New; 1554 or 0 give Old.
  const ConfigLayout layout = ConfigLayoutOf(config.name, FileSize(config));
  if (layout == ConfigLayout::Unknown) LeavePending(5);
  return layout == ConfigLayout::New;
}

}  // namespace

void ConvertConfigFile(int node) {
  const std::string config = ConfigFileUnder(ConfigBase(), node);
  const RecordFileNames names = {config, ConfigTempFileUnder(ConfigBase(), node), config,
                                 steps::kConfigConversion};
  ConversionStart start = ConfigStart(ConfigBase(), node);
  if (start == ConversionStart::Undecidable) LeavePending(5);
  CheckIo<steps::kConfigLeftoverUndecided>();
  if (start == ConversionStart::FromLeftover) {
    CheckChangeable(names);
    return CopyBack<NewConfigRecord>(names);
  }
  ConvertRecordFile<OldConfigRecord, NewConfigRecord>(names, ConvertConfigRecord,
                                                      AlreadyConverted);
}

}  // namespace zelq
