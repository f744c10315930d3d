// A node's configuration file, from 777-byte 1.0 records to 1033-byte 1.5 ones.
#pragma once

#include <string>

#include "convert/records.hpp"

namespace zelq {

NewConfigRecord ConvertConfigRecord(const OldConfigRecord& old);
// Works under the program's own directory, whatever the current one is.
void ConvertConfigFile(int node);

}  // namespace zelq
