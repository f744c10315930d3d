/*
 * Turns the raw bytes of a terminal into PC key codes. DecodeKey looks at the first byte and hands
 * escape sequences and UTF-8 to their own decoders, which return the key and the number of bytes
 * it used. Nothing is remembered between calls: a result with `used` at 0 means the same bytes
 * must come again with more behind them, or with `complete` set. A cursor report can look like a
 * modified F3, so TakeCursorReport has to run before decoding when an answer is expected.
 */
#include "support/host/posix/key_sequences.hpp"

#include <optional>
#include <vector>

#include "support/pc/glyphs.hpp"
#include "support/pc/keys.hpp"

namespace zelq::host::posix {
namespace {

constexpr char kEsc = '\x1b';
// Longer runs of parameters come from no keyboard.
constexpr std::size_t kLongestSequence = 32;

// The kind reads Dropped here too; only `used` at 0 tells waiting from dropping.
TypedKey NeedMore() { return {}; }
TypedKey Dropped(std::size_t used) { return {used, KeyKind::Dropped, 0}; }
TypedKey Character(std::size_t used, std::uint8_t code) { return {used, KeyKind::Character, code}; }
TypedKey Extended(std::size_t used, std::uint8_t code) { return {used, KeyKind::Extended, code}; }

// xterm's modifier parameter less one is a bit mask: Shift 1, Alt 2, Ctrl 4.
TypedKey WithModifier(std::size_t used, PcKey key, int modifier) {
  // Ctrl arrives as 5, which gives bits 4. An empty parameter (-1) or 0 counts as no modifier.
  int bits = modifier > 0 ? modifier - 1 : 0;
  return Extended(used, ScanCode(key, {(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0}));
}

TypedKey Plain(std::size_t used, PcKey key) { return Extended(used, ScanCode(key, {})); }

constexpr PcKey kFunctionKeys[] = {PcKey::F1, PcKey::F2, PcKey::F3, PcKey::F4,  PcKey::F5,  PcKey::F6,
                                   PcKey::F7, PcKey::F8, PcKey::F9, PcKey::F10, PcKey::F11, PcKey::F12};

// The keys that end in a letter: ESC [ A, ESC O P, ESC [ 1 ; 5 P.
std::optional<PcKey> LetterKey(char final) {
  switch (final) {
    case 'A': return PcKey::Up;
    case 'B': return PcKey::Down;
    case 'C': return PcKey::Right;
    case 'D': return PcKey::Left;
    case 'H': return PcKey::Home;
    case 'F': return PcKey::End;
    case 'P': return PcKey::F1;
    case 'Q': return PcKey::F2;
    case 'R': return PcKey::F3;
    case 'S': return PcKey::F4;
    default: return std::nullopt;
  }
}

// The VT220 keys, ESC [ number ~; 7 and 8 are rxvt's Home and End.
std::optional<PcKey> TildeKey(int number) {
  switch (number) {
    case 1: case 7: return PcKey::Home;
    case 2: return PcKey::Insert;
    case 3: return PcKey::Delete;
    case 4: case 8: return PcKey::End;
    case 5: return PcKey::PageUp;
    case 6: return PcKey::PageDown;
    // The numbering skips 16 and 22, so the offset grows by one after each gap: 15 is F5, 17 is
    // F6, 21 is F10, 23 is F11.
    case 11: case 12: case 13: case 14: case 15: return kFunctionKeys[number - 11];
    case 17: case 18: case 19: case 20: case 21: return kFunctionKeys[number - 12];
    case 23: case 24: return kFunctionKeys[number - 13];
    default: return std::nullopt;
  }
}

// Numbers separated by semicolons; an empty one is -1.
std::optional<std::vector<int>> Parameters(std::string_view text) {
  // Starting with one empty number means the result always has a first element, even for empty
  // text.
  std::vector<int> numbers{-1};
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& n = numbers.back();
      // A number above 9999 stops growing, so it stays at 99999 or less and cannot overflow.
      n = n < 0 ? c - '0' : (n > 9999 ? n : n * 10 + (c - '0'));
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

// After ESC [.
TypedKey DecodeCsi(std::string_view input, bool complete) {
  if (input.size() > 2 && input[2] == '[') {  // the Linux console's F1 to F5
    if (input.size() < 4) return complete ? Dropped(input.size()) : NeedMore();
    char final = input[3];
    if (final >= 'A' && final <= 'E') return Plain(4, kFunctionKeys[final - 'A']);
    return Dropped(4);
  }
  std::size_t end = 2;
  while (end < input.size() && input[end] >= 0x30 && input[end] <= 0x3F) ++end;
  std::size_t parameterEnd = end;
  while (end < input.size() && input[end] >= 0x20 && input[end] <= 0x2F) ++end;
  // Tested before asking for more, or an endless run of parameters would keep the input waiting.
  if (end >= kLongestSequence) return Dropped(end);
  if (end == input.size()) return complete ? Dropped(end) : NeedMore();
  char final = input[end];
  // A byte that cannot end a sequence cuts it off and begins the next key.
  if (final < 0x40 || final > 0x7E) return Dropped(end);
  std::size_t used = end + 1;
  auto parameters = Parameters(input.substr(2, parameterEnd - 2));
  // The sequence is well formed but names no key here, so it is swallowed whole and its tail is
  // not typed as characters.
  if (parameterEnd != end || !parameters || parameters->size() > 2) return Dropped(used);
  int first = (*parameters)[0];
  int modifier = parameters->size() > 1 ? (*parameters)[1] : 1;
  if (final == '~') {
    auto key = TildeKey(first);
    return key ? WithModifier(used, *key, modifier) : Dropped(used);
  }
  if (final == 'Z' && parameters->size() == 1 && first < 0) return Extended(used, kShiftTabScanCode);
  auto key = LetterKey(final);
  // ESC [ A has no number (-1) and ESC [ 1 ; 5 A has 1; both are Up, the second with Ctrl.
  if (key && first <= 1) return WithModifier(used, *key, modifier);
  return Dropped(used);
}

TypedKey DecodeEscape(std::string_view input, bool complete) {
  if (input.size() == 1) return complete ? Character(1, 0x1B) : NeedMore();
  char second = input[1];
  // Only the first ESC is used, as the second may begin a sequence of its own.
  if (second == kEsc) return Character(1, 0x1B);
  if (second == '[') return DecodeCsi(input, complete);
  if (second == 'O') {
    // ESC O begins ESC O P (F1) but is also Alt+O; only the end of the input decides for Alt.
    if (input.size() == 2) return complete ? Extended(2, *AltScanCode('O')) : NeedMore();
    auto key = LetterKey(input[2]);
    return key ? Plain(3, *key) : Dropped(3);
  }
  // Alt with a letter or a digit; terminals send ESC and the character.
  if (auto alt = AltScanCode(second)) return Extended(2, *alt);
  return Dropped(2);
}

TypedKey DecodeUtf8(std::string_view input, bool complete) {
  auto lead = static_cast<std::uint8_t>(input[0]);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0) return Dropped(1);
  // Keeps the lead byte's payload: the mask is 0x1F for two bytes, 0x0F for three, 0x07 for four.
  char32_t character = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i == input.size()) return complete ? Dropped(i) : NeedMore();
    auto next = static_cast<std::uint8_t>(input[i]);
    // The byte that breaks the character is left in the input to begin the next key.
    if ((next & 0xC0) != 0x80) return Dropped(i);
    character = (character << 6) | (next & 0x3F);
  }
  // Overlong forms end here: E0 81 81 would otherwise spell the letter A.
  int byte = character >= 0x80 ? CodePageByte(character) : -1;
  return byte < 0 ? Dropped(length) : Character(length, static_cast<std::uint8_t>(byte));
}

}  // namespace

TypedKey DecodeKey(std::string_view input, bool complete) {
  if (input.empty()) return NeedMore();
  auto first = static_cast<std::uint8_t>(input[0]);
  if (first == 0x1B) return DecodeEscape(input, complete);
  // Terminals send DEL for the Backspace key, whose PC character is BS.
  if (first == 0x7F) return Character(1, 0x08);
  if (first < 0x80) return Character(1, first);
  return DecodeUtf8(input, complete);
}

bool TakeCursorReport(std::string& input, int& column, int& row) {
  for (std::size_t start = input.find(kEsc); start != std::string::npos;
       start = input.find(kEsc, start + 1)) {
    std::size_t at = start + 1;
    // Reads at most five digits, so the value cannot overflow; a sixth fails the separator test
    // that follows.
    auto number = [&](int& value) {
      std::size_t begin = at;
      value = 0;
      while (at < input.size() && at - begin < 5 && input[at] >= '0' && input[at] <= '9') {
        value = value * 10 + (input[at++] - '0');
      }
      return at > begin;
    };
    // A mismatch or a report still cut short leaves the input untouched, and the search goes on
    // from the next ESC.
    if (at >= input.size() || input[at++] != '[') continue;
    int reportedRow = 0;
    int reportedColumn = 0;
    if (!number(reportedRow) || at >= input.size() || input[at++] != ';') continue;
    if (!number(reportedColumn) || at >= input.size() || input[at++] != 'R') continue;
    // From "a", ESC [12;40R, "b" this leaves "ab", with row 12 and column 40.
    input.erase(start, at - start);
    row = reportedRow;
    column = reportedColumn;
    return true;
  }
  return false;
}

}  // namespace zelq::host::posix
