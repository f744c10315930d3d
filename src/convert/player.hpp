// A node's player file, from 325-byte 1.0 records in "Players.Qvx" to
// 327-byte 1.5 records in "Player.Qvx".
#pragma once

#include <string>

#include "convert/records.hpp"

namespace zelq {

NewPlayerRecord ConvertPlayerRecord(const OldPlayerRecord& old);
void ConvertPlayerFile(int node);

}  // namespace zelq
