// The Windows host as the door's object: each call passed to the host's own.
#include <utility>

#include "support/host/host.hpp"
#include "support/host/windows/door.hpp"

namespace zelq::host {
namespace {

namespace own = windows;
#include "support/host/system_host.inc"

}  // namespace

RealHost& SystemHost() {
  static OwnHost host;
  return host;
}

}  // namespace zelq::host
