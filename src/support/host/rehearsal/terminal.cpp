// The rehearsal's console shows nothing and answers Y: a plain stream that
// is never read to its end.
#include "support/host/terminal.hpp"

namespace zelq::host {

bool TakeTerminal() { return false; }

ScreenSize TerminalSize() { return {}; }

std::optional<ScreenPoint> TerminalCursor() { return std::nullopt; }

void DrawScreen(const ScreenUpdate&) {}

KeyWait ReadKey(Key& key) {
  key = {'Y', false};
  return KeyWait::Key;
}

bool TakeBreakRequest() { return false; }

void DropTypedAhead() {}

void ReleaseTerminal() {}

}  // namespace zelq::host
