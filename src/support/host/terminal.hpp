// The host's terminal, as far as the program's end needs it.
#pragma once

namespace zelq::host {

// Gives the terminal its own settings back. Async-signal-safe; harmless when
// the terminal was never taken or is already given back.
void ReleaseTerminal();

}  // namespace zelq::host
