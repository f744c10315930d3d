/*
 * Turns one screen step into the bytes for a stream, reading a Show step's glyphs from the update
 * it came from, so the two must belong together.
 */
#include "support/pc/stream_bytes.hpp"

#include <cstdint>

#include "support/pc/glyphs.hpp"

namespace zelq {

bool AppendStreamBytes(const ScreenUpdate& update, const ScreenStep& step, std::string& out) {
  switch (step.action) {
    case ScreenAction::Show:
      for (std::uint32_t i = 0; i < step.count; ++i) AppendUtf8(out, update.glyphs[step.first + i]);
      return true;
    case ScreenAction::Beep: out += '\a'; return true;
    case ScreenAction::Left: out += '\b'; return true;
    case ScreenAction::Return: out += '\r'; return true;
    case ScreenAction::Down:
    // On its last row a terminal scrolls at LF by itself.
    case ScreenAction::Scroll: out += '\n'; return true;
    case ScreenAction::Place:
    case ScreenAction::Clear: return false;
  }
  return false;
}

}  // namespace zelq
