// A headless console: no terminal, so the console takes it for a plain
// stream; keys come from the run's keys, what it shows is kept for the test.
#include "support/host/terminal.hpp"

#include "support/host/memory/tree.hpp"

namespace zelq::host {

bool TakeTerminal() { return false; }

ScreenSize TerminalSize() { return {}; }

std::optional<ScreenPoint> TerminalCursor() { return std::nullopt; }

void DrawScreen(const ScreenUpdate& update) {
  std::u32string& screen = memory::TheState().run.screen;
  for (const ScreenStep& step : update.steps) {
    switch (step.action) {
      case ScreenAction::Show:
        screen.append(update.glyphs, step.first, step.count);
        break;
      case ScreenAction::Beep:
        screen += U'\a';
        break;
      case ScreenAction::Left:
        screen += U'\b';
        break;
      case ScreenAction::Return:
        screen += U'\r';
        break;
      case ScreenAction::Down:
        screen += U'\n';
        break;
      default:
        break;  // a plain stream gets no other step
    }
  }
}

KeyWait ReadKey(Key& key) {
  std::string& keys = memory::TheState().keys;
  if (keys.empty()) return KeyWait::Ended;
  key = {static_cast<std::uint8_t>(keys.front()), false};
  keys.erase(0, 1);
  return KeyWait::Key;
}

bool TakeBreakRequest() { return false; }

void DropTypedAhead() { memory::TheState().keys.clear(); }

void ReleaseTerminal() {}

}  // namespace zelq::host
