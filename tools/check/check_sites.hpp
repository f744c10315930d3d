// Every check site of the upgrade, listed from its sources when the tool is
// built: what a failure message's location names.
#pragma once

#include <cstddef>

namespace zelq::check {

struct CheckSite {
  const char* file;  // the source file's name
  unsigned line;
  bool within;  // CheckIoWithin: its location takes in a caller's too
  const char* function;
  const char* step;  // the statement that it checks
};

extern const CheckSite kCheckSites[];
extern const std::size_t kCheckSiteCount;
// What a shared check may be within: the sources, and the steps that callers name.
extern const char* const kCallers[];
extern const std::size_t kCallerCount;

}  // namespace zelq::check
