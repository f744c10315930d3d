#include "support/host/terminal.hpp"

namespace zelq::host {

// Nothing of the terminal is taken over yet.
void ReleaseTerminal() {}

}  // namespace zelq::host
