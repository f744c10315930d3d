#include "reliability/faults/call_faults.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "upgrade/dialogue.hpp"

namespace zelq::faults {
namespace {

std::vector<bool> steadyCalls;
std::span<const char* const> callNames;
Host theHost{};
int faultCall = -1;
long faultNth = 0;
bool endThere = false;
unsigned long faultError = 0;
std::vector<long> made;
struct Made {
  int call;
  bool changes;
};
std::vector<Made> order;
const char* logFile = nullptr;

int CallNamed(const char* name) {
  for (std::size_t i = 0; i < callNames.size(); ++i) {
    if (std::strcmp(callNames[i], name) == 0) return static_cast<int>(i);
  }
  return -1;
}

bool Start(std::span<const char* const> names, const Host& host) {
  callNames = names;
  theHost = host;
  made.assign(names.size(), 0);
  logFile = std::getenv("ZELQ_CALL_LOG");
  if (const char* errors = std::getenv("ZELQ_CALL_CODES")) {
    for (char* at = const_cast<char*>(errors);; ) {
      while (*at == ' ') ++at;
      if (*at == '\0') break;
      char* end = nullptr;
      const unsigned long error = std::strtoul(at, &end, 10);
      if (end == at) return false;
      int codes[4] = {};
      host.codes(error, codes);
      std::printf("%lu %d %d %d %d\n", error, codes[0], codes[1], codes[2], codes[3]);
      at = end;
    }
    std::exit(0);
  }
  const char* fault = std::getenv("ZELQ_CALL_FAULT");
  // Without a fault, faultCall stays -1 and faultNth 0, which no counted call matches; only the
  // number of names is checked against the registrations.
  if (fault == nullptr) return names.size() == steadyCalls.size();
  char name[64] = {}, what[16] = {};
  if (std::sscanf(fault, "%63s %ld %15s", name, &faultNth, what) != 3) return false;
  faultCall = CallNamed(name);
  endThere = std::strcmp(what, "end") == 0;
  char* rest = nullptr;
  faultError = endThere ? 0 : std::strtoul(what, &rest, 10);
  // The whole word must be a number: 5 passes, 5x leaves x in rest and is refused, as is 0.
  if (!endThere && (*rest != '\0' || faultError == 0)) return false;
  return names.size() == steadyCalls.size() && faultCall >= 0 && faultNth >= 1 &&
         (endThere || !steadyCalls[static_cast<std::size_t>(faultCall)]);
}

}  // namespace

int Register(bool steady) {
  steadyCalls.push_back(steady);
  return static_cast<int>(steadyCalls.size()) - 1;
}

bool Due(int call, const CallArguments& arguments) {
  if (theHost.counts == nullptr || !theHost.counts()) return false;
  if (logFile != nullptr) order.push_back({call, theHost.changes(call, arguments)});
  // Each name has its own counter: with "write 3", reads in between do not matter, the third write
  // matches, and a retry as the fourth goes through.
  if (++made[static_cast<std::size_t>(call)] != faultNth || call != faultCall) return false;
  if (endThere) theHost.end(kEndedAtACall);
  theHost.setError(faultError);
  return true;
}

int RunUpgrade(std::span<const char* const> names, const Host& host) {
  if (!Start(names, host)) {
    std::fputs("ZELQ_CALL_FAULT: name, number, error or end\n", stderr);
    return 2;
  }
  zelq::RunUpgrade();
}

void Exiting() {
  // Counted before the log is written, so that the exit is in it too.
  Due(CallNamed(theHost.exitCall), {});
  if (logFile == nullptr) return;
  if (std::FILE* log = std::fopen(logFile, "w")) {
    for (const Made& call : order)
      std::fprintf(log, "%s %d\n", callNames[static_cast<std::size_t>(call.call)], call.changes);
    std::fclose(log);
  }
}

}  // namespace zelq::faults
