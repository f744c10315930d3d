/*
 * Turns the bytes a terminal sends into PC keys, either a character code or an extended scan code.
 * DecodeKey looks only at the front of the input and branches on the first byte to the escape,
 * plain or UTF-8 decoding. It changes nothing: the result carries how many bytes it used, and the
 * caller has to remove them before asking for the next key. Where the input stops inside a
 * sequence, `complete` decides between waiting for more and settling for what is there.
 * TakeCursorReport works apart from this and does cut its match out of the input.
 */
#include "support/keys.hpp"

#include <array>
#include <optional>
#include <vector>

#include "support/glyphs.hpp"

namespace zelq {
namespace {

constexpr char kEsc = '\x1b';
// Longer runs of parameters come from no keyboard.
constexpr std::size_t kLongestSequence = 32;

// The scan codes of one key alone and with Shift, Ctrl or Alt held.
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

// Index 0 is F1 and index 11 is F12; the look-ups below compute their index from that order. F11
// and F12 have codes that do not follow on from F10.
constexpr std::array<ScanCodes, 12> kFunctionKeys = {{
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
}};
// For the cursor and editing keys Shift makes no difference, so the second code repeats the first.
constexpr ScanCodes kUp{0x48, 0x48, 0x8D, 0x98};
constexpr ScanCodes kDown{0x50, 0x50, 0x91, 0xA0};
constexpr ScanCodes kRight{0x4D, 0x4D, 0x74, 0x9D};
constexpr ScanCodes kLeft{0x4B, 0x4B, 0x73, 0x9B};
constexpr ScanCodes kHome{0x47, 0x47, 0x77, 0x97};
constexpr ScanCodes kEnd{0x4F, 0x4F, 0x75, 0x9F};
constexpr ScanCodes kPageUp{0x49, 0x49, 0x84, 0x99};
constexpr ScanCodes kPageDown{0x51, 0x51, 0x76, 0xA1};
constexpr ScanCodes kInsert{0x52, 0x52, 0x92, 0xA2};
constexpr ScanCodes kDelete{0x53, 0x53, 0x93, 0xA3};
constexpr std::uint8_t kShiftTab = 0x0F;

// The scan codes of the letter keys a to z.
constexpr std::array<std::uint8_t, 26> kLetterKeys = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

Key NeedMore() { return {}; }
// Uses up bytes that give no key, so that decoding can go on behind them.
Key Dropped(std::size_t used) { return {used, KeyKind::Dropped, 0}; }
Key Character(std::size_t used, std::uint8_t code) { return {used, KeyKind::Character, code}; }
Key Extended(std::size_t used, std::uint8_t code) { return {used, KeyKind::Extended, code}; }

// xterm's modifier parameter less one is a bit mask: Shift 1, Alt 2, Ctrl 4.
// The PC lets Alt win over Ctrl, and Ctrl over Shift.
Key WithModifier(std::size_t used, const ScanCodes& key, int modifier) {
  // A missing or zero parameter counts as no modifier. 5 gives bits 4, which is Ctrl; 7 gives bits
  // 6, Alt and Ctrl together, and Alt is tested first.
  int bits = modifier > 0 ? modifier - 1 : 0;
  if (bits & 2) return Extended(used, key.alt);
  if (bits & 4) return Extended(used, key.ctrl);
  if (bits & 1) return Extended(used, key.shift);
  return Extended(used, key.plain);
}

// The keys that end in a letter: ESC [ A, ESC O P, ESC [ 1 ; 5 P.
const ScanCodes* LetterKey(char final) {
  switch (final) {
    case 'A': return &kUp;
    case 'B': return &kDown;
    case 'C': return &kRight;
    case 'D': return &kLeft;
    case 'H': return &kHome;
    case 'F': return &kEnd;
    case 'P': return &kFunctionKeys[0];
    case 'Q': return &kFunctionKeys[1];
    case 'R': return &kFunctionKeys[2];
    case 'S': return &kFunctionKeys[3];
    default: return nullptr;
  }
}

// The VT220 keys, ESC [ number ~; 7 and 8 are rxvt's Home and End.
const ScanCodes* TildeKey(int number) {
  switch (number) {
    case 1: case 7: return &kHome;
    case 2: return &kInsert;
    case 3: return &kDelete;
    case 4: case 8: return &kEnd;
    case 5: return &kPageUp;
    case 6: return &kPageDown;
    // The numbers skip 16 and 22, so the offset grows after each gap: 15 is index 4 (F5), 17 is
    // index 5 (F6), 23 is index 10 (F11).
    case 11: case 12: case 13: case 14: case 15: return &kFunctionKeys[number - 11];
    case 17: case 18: case 19: case 20: case 21: return &kFunctionKeys[number - 12];
    case 23: case 24: return &kFunctionKeys[number - 13];
    default: return nullptr;
  }
}

// Alt with a letter or a digit; terminals send ESC and the character.
std::optional<std::uint8_t> AltKey(char c) {
  if (c >= 'a' && c <= 'z') return kLetterKeys[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterKeys[c - 'A'];
  if (c == '0') return 0x81;
  // Digits follow the keyboard's row, where 0 comes after 9: Alt-1 is 0x78, Alt-9 is 0x80, Alt-0
  // is 0x81.
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
  return std::nullopt;
}

// Numbers separated by semicolons; an empty one is -1.
std::optional<std::vector<int>> Parameters(std::string_view text) {
  std::vector<int> numbers{-1};
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& n = numbers.back();
      // The first digit replaces the -1. Past 9999 further digits are ignored, so a number stays
      // at 99999 or below and cannot overflow.
      n = n < 0 ? c - '0' : (n > 9999 ? n : n * 10 + (c - '0'));
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

// After ESC [.
Key DecodeCsi(std::string_view input, bool complete) {
  if (input.size() > 2 && input[2] == '[') {  // the Linux console's F1 to F5
    if (input.size() < 4) return complete ? Dropped(input.size()) : NeedMore();
    char final = input[3];
    if (final >= 'A' && final <= 'E') return Extended(4, kFunctionKeys[final - 'A'].plain);
    return Dropped(4);
  }
  std::size_t end = 2;
  while (end < input.size() && input[end] >= 0x30 && input[end] <= 0x3F) ++end;
  std::size_t parameterEnd = end;
  while (end < input.size() && input[end] >= 0x20 && input[end] <= 0x2F) ++end;
  // Tested before the wait for more, so that an endless run of parameters is thrown away instead
  // of being held forever.
  if (end >= kLongestSequence) return Dropped(end);
  if (end == input.size()) return complete ? Dropped(end) : NeedMore();
  char final = input[end];
  // A byte that cannot end a sequence cuts it off and begins the next key.
  if (final < 0x40 || final > 0x7E) return Dropped(end);
  std::size_t used = end + 1;
  auto parameters = Parameters(input.substr(2, parameterEnd - 2));
  // Intermediate bytes, private marks such as `?` and a third number belong to no key here. The
  // whole sequence goes, final byte included, or its tail would be read as typed text.
  if (parameterEnd != end || !parameters || parameters->size() > 2) return Dropped(used);
  int first = (*parameters)[0];
  int modifier = parameters->size() > 1 ? (*parameters)[1] : 1;
  if (final == '~') {
    const ScanCodes* key = TildeKey(first);
    return key ? WithModifier(used, *key, modifier) : Dropped(used);
  }
  if (final == 'Z' && parameters->size() == 1 && first < 0) return Extended(used, kShiftTab);
  const ScanCodes* key = LetterKey(final);
  // ESC [ A has first -1 and ESC [ 1 ; 5 A has 1. A cursor report from row 1, such as ESC [ 1 ; 5
  // R, looks just like Ctrl-F3, so TakeCursorReport must run before this sees it.
  if (key && first <= 1) return WithModifier(used, *key, modifier);
  return Dropped(used);
}

Key DecodeEscape(std::string_view input, bool complete) {
  // A lone ESC may be the Escape key or the start of a sequence; only `complete` settles it.
  if (input.size() == 1) return complete ? Character(1, 0x1B) : NeedMore();
  char second = input[1];
  // Uses one byte only: the second ESC may begin a sequence of its own.
  if (second == kEsc) return Character(1, 0x1B);
  if (second == '[') return DecodeCsi(input, complete);
  if (second == 'O') {
    // ESC O with nothing after it is Alt-O; AltKey has a code for each letter, so the dereference
    // holds.
    if (input.size() == 2) return complete ? Extended(2, *AltKey('O')) : NeedMore();
    const ScanCodes* key = LetterKey(input[2]);
    return key ? Extended(3, key->plain) : Dropped(3);
  }
  if (auto alt = AltKey(second)) return Extended(2, *alt);
  return Dropped(2);
}

Key DecodeUtf8(std::string_view input, bool complete) {
  auto lead = static_cast<std::uint8_t>(input[0]);
  std::size_t length = 0;
  // C0 and C1 could only begin overlong forms, and bytes above F4 lie past Unicode's end.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0) return Dropped(1);
  // Keeps the lead byte's payload: for C3 A9 the mask is 0x1F, leaving 3, and the loop makes 0xE9
  // of it.
  char32_t character = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i == input.size()) return complete ? Dropped(i) : NeedMore();
    auto next = static_cast<std::uint8_t>(input[i]);
    // The byte that breaks the sequence is not used up, as it may begin the next key.
    if ((next & 0xC0) != 0x80) return Dropped(i);
    character = (character << 6) | (next & 0x3F);
  }
  // Refuses ASCII in an overlong form: E0 81 81 would come to 0x41.
  int byte = character >= 0x80 ? CodePageByte(character) : -1;
  return byte < 0 ? Dropped(length) : Character(length, static_cast<std::uint8_t>(byte));
}

}  // namespace

Key DecodeKey(std::string_view input, bool complete) {
  if (input.empty()) return NeedMore();
  auto first = static_cast<std::uint8_t>(input[0]);
  if (first == 0x1B) return DecodeEscape(input, complete);
  // Terminals send DEL for the Backspace key, whose PC character is BS.
  if (first == 0x7F) return Character(1, 0x08);
  if (first < 0x80) return Character(1, first);
  return DecodeUtf8(input, complete);
}

// Finds the first ESC [ row ; column R anywhere in the input, as keys may have been typed around
// it. On false the input, column and row are unchanged, so a report that is only half there can be
// tried again.
bool TakeCursorReport(std::string& input, int& column, int& row) {
  for (std::size_t start = input.find(kEsc); start != std::string::npos;
       start = input.find(kEsc, start + 1)) {
    std::size_t at = start + 1;
    auto number = [&](int& value) {
      std::size_t begin = at;
      value = 0;
      // At most five digits, so the value cannot overflow; a sixth fails the test for the
      // separator.
      while (at < input.size() && at - begin < 5 && input[at] >= '0' && input[at] <= '9') {
        value = value * 10 + (input[at++] - '0');
      }
      return at > begin;
    };
    if (at >= input.size() || input[at++] != '[') continue;
    int reportedRow = 0;
    int reportedColumn = 0;
    if (!number(reportedRow) || at >= input.size() || input[at++] != ';') continue;
    if (!number(reportedColumn) || at >= input.size() || input[at++] != 'R') continue;
    input.erase(start, at - start);
    row = reportedRow;
    column = reportedColumn;
    return true;
  }
  return false;
}

}  // namespace zelq
