// A headless console: no terminal, so the console takes it for a plain
// stream; keys come from the run's keys, what it shows is kept for the test.
#include "support/host/terminal.hpp"

#include "support/host/memory/tree.hpp"
#include "support/pc/stream_bytes.hpp"

namespace zelq::host {

bool TakeTerminal() { return false; }

ScreenSize TerminalSize() { return {}; }

std::optional<ScreenPoint> TerminalCursor() { return std::nullopt; }

void DrawScreen(const ScreenUpdate& update) {
  for (const ScreenStep& step : update.steps)
    AppendStreamBytes(update, step, memory::TheMachine().run.screen);
}

KeyWait ReadKey(Key& key) {
  std::string& keys = memory::TheMachine().keys;
  if (keys.empty()) return KeyWait::Ended;
  key = {static_cast<std::uint8_t>(keys.front()), false};
  keys.erase(0, 1);
  return KeyWait::Key;
}

bool TakeBreakRequest() { return false; }

void DropTypedAhead() { memory::TheMachine().keys.clear(); }

void ReleaseTerminal() {}

}  // namespace zelq::host
