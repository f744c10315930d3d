// The POSIX host as the door's object: each call passed to the host's own.
#include <utility>

#include "support/host/host.hpp"
#include "support/host/posix/door.hpp"

namespace zelq::host {
namespace {

namespace own = posix;
#include "support/host/system_host.inc"

}  // namespace

RealHost& SystemHost() {
  static OwnHost host;
  return host;
}

}  // namespace zelq::host
