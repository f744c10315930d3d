/*
 * Feeds byte strings as terminals send them to DecodeKey and compares the result with DOS-style
 * key codes, where an extended key is a 0 followed by its scan code. DecodeKey looks at the front
 * of the input and reports how many bytes it used, so the caller erases those and calls again. Its
 * second argument decides what an unfinished sequence means: more to wait for, or all there is.
 * TakeCursorReport works on the same byte buffer and removes a terminal's reply from between the
 * keys.
 */
#include "support/host/posix/key_sequences.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelq::host::posix {
namespace {

// The bytes ReadKeyChar would return for everything typed, as if nothing
// more were coming: 0 and the scan code for a key without a character.
std::vector<int> Keys(std::string input) {
  std::vector<int> out;
  while (!input.empty()) {
    TypedKey key = DecodeKey(input, true);
    // Nothing would be erased on 0 used bytes, so the loop would never end without this break.
    if (key.used == 0) {
      ADD_FAILURE() << "complete input still wants more";
      break;
    }
    input.erase(0, key.used);
    // A dropped key still has its bytes erased above but adds nothing here, which is why
    // "\x1b[99~x" gives just 'x'.
    if (key.kind == KeyKind::Extended) out.push_back(0);
    if (key.kind != KeyKind::Dropped) out.push_back(key.code);
  }
  return out;
}

struct Case {
  const char* name;
  std::string typed;
  std::vector<int> keys;
};

TEST(Keys, DecodesWhatTerminalsSend) {
  // The number after the semicolon is 1 plus Shift 1, Alt 2 and Ctrl 4, so 6 is Ctrl+Shift and 7
  // is Ctrl+Alt. Literals such as "\x1b" "2" are split because a hex escape would take the digit
  // as its own.
  const Case cases[] = {
      {"letter", "y", {'y'}},
      {"Ctrl-C is a character", "\x03", {3}},
      {"Enter", "\r", {13}},
      {"Backspace sends DEL", "\x7f", {8}},
      {"F1 xterm", "\x1bOP", {0, 0x3B}},
      {"F1 VT220", "\x1b[11~", {0, 0x3B}},
      {"F1 Linux console", "\x1b[[A", {0, 0x3B}},
      {"F5 Linux console", "\x1b[[E", {0, 0x3F}},
      {"F4 xterm", "\x1bOS", {0, 0x3E}},
      {"F5", "\x1b[15~", {0, 0x3F}},
      {"F6 after the gap at 16", "\x1b[17~", {0, 0x40}},
      {"F10", "\x1b[21~", {0, 0x44}},
      {"F11 after the gap at 22", "\x1b[23~", {0, 0x85}},
      {"F12", "\x1b[24~", {0, 0x86}},
      {"Shift+F6", "\x1b[17;2~", {0, 0x59}},
      {"Alt+F7", "\x1b[18;3~", {0, 0x6E}},
      {"Ctrl+F1", "\x1b[1;5P", {0, 0x5E}},
      {"Shift+F3", "\x1b[1;2R", {0, 0x56}},
      {"Alt+F10", "\x1b[21;3~", {0, 0x71}},
      {"Ctrl+Shift+F2: Ctrl wins", "\x1b[1;6Q", {0, 0x5F}},
      {"Ctrl+Alt+F2: Alt wins", "\x1b[1;7Q", {0, 0x69}},
      {"Shift+F12", "\x1b[24;2~", {0, 0x88}},
      {"Alt+2", "\x1b" "2", {0, 0x79}},
      {"Alt+1", "\x1b" "1", {0, 0x78}},
      {"Alt+0", "\x1b" "0", {0, 0x81}},
      {"Alt+Q", "\x1bq", {0, 0x10}},
      {"Alt+Y shifted", "\x1bY", {0, 0x15}},
      {"Alt+N", "\x1bn", {0, 0x31}},
      {"Up", "\x1b[A", {0, 0x48}},
      {"Up in cursor key mode", "\x1bOA", {0, 0x48}},
      {"Down", "\x1b[B", {0, 0x50}},
      {"Right", "\x1b[C", {0, 0x4D}},
      {"Left", "\x1b[D", {0, 0x4B}},
      {"Ctrl+Left", "\x1b[1;5D", {0, 0x73}},
      {"Home", "\x1b[H", {0, 0x47}},
      {"Home VT220", "\x1b[1~", {0, 0x47}},
      {"End", "\x1b[F", {0, 0x4F}},
      {"End VT220", "\x1b[4~", {0, 0x4F}},
      {"PgUp", "\x1b[5~", {0, 0x49}},
      {"PgDn", "\x1b[6~", {0, 0x51}},
      {"Ins", "\x1b[2~", {0, 0x52}},
      {"Del", "\x1b[3~", {0, 0x53}},
      {"Shift+Tab", "\x1b[Z", {0, 0x0F}},
      {"UTF-8 a-umlaut", "\xc3\xa4", {0x84}},
      {"UTF-8 shade", "\xe2\x96\x91", {0xB0}},
      {"UTF-8 not in the code page", "\xe2\x82\xac", {}},
      {"lone Escape", "\x1b", {27}},
      {"Escape, Escape", "\x1b\x1b", {27, 27}},
      {"Alt+O waited out", "\x1bO", {0, 0x18}},
      {"unknown sequence dropped", "\x1b[99~x", {'x'}},
      {"unknown final dropped", "\x1b[5n" "a", {'a'}},
      {"unknown Alt key dropped", "\x1b-" "a", {'a'}},
      {"cut sequence dropped", "\x1b[1", {}},
      {"control byte cuts a sequence", "\x1b[1\r", {13}},
      {"stray continuation byte", "\x80y", {'y'}},
      {"cut UTF-8 dropped", "\xc3", {}},
      {"keys in their order", "n\x1b[A" "y\xc3\xa4", {'n', 0, 0x48, 'y', 0x84}},
  };
  for (const auto& [name, typed, keys] : cases) {
    EXPECT_EQ(Keys(typed), keys) << name;
  }
}

TEST(Keys, WaitsForTheRestOfAKey) {
  // Several of these also stand in the table above, where the input is complete: there "\x1bO"
  // becomes Alt+O and "\xc3" is dropped, while here both must stay unread.
  const std::string partial[] = {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[17;2", "\x1b[[",
                                 "\xc3", "\xe2\x96"};
  for (const auto& typed : partial) {
    EXPECT_EQ(DecodeKey(typed, false).used, 0u) << ::testing::PrintToString(typed);
  }
  // The Escape after the finished key may begin another one, so just the first 3 bytes are used.
  TypedKey up = DecodeKey("\x1b[A\x1b", false);
  EXPECT_EQ(up.used, 3u);
  EXPECT_EQ(up.kind, KeyKind::Extended);
  EXPECT_EQ(up.code, 0x48);
}

TEST(Keys, TakesTheCursorReportOutOfTheKeys) {
  // The report gives the row first, while the call takes the column first.
  std::string typed = "x\x1b[A" "\x1b[12;34R" "n";
  int column = 0;
  int row = 0;
  ASSERT_TRUE(TakeCursorReport(typed, column, row));
  EXPECT_EQ(row, 12);
  EXPECT_EQ(column, 34);
  EXPECT_EQ(typed, "x\x1b[A" "n");

  // An unfinished report must leave the buffer as it was, so that the rest can still be appended.
  std::string partial = "y\x1b[12;3";
  EXPECT_FALSE(TakeCursorReport(partial, column, row));
  EXPECT_EQ(partial, "y\x1b[12;3");
}

}  // namespace
}  // namespace zelq::host::posix
