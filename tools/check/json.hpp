// The report as one JSON object, for scripts that check many trees: the
// status and verdict, every stop, every name the run would change and how,
// the warnings and the other findings. Its fields are in zelq-check(1).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "check/rehearse.hpp"
#include "check/report.hpp"

namespace zelq::check {

// A name's bytes in JSON: a string where they are UTF-8, otherwise an array
// of the bytes as numbers, so that every name can be had back exactly.
std::string JsonName(std::string_view bytes);

void PrintJson(const Setting& setting, const Rehearsal& rehearsal, std::FILE* out);

}  // namespace zelq::check
