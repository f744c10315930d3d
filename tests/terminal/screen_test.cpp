// The console's cursor model against a terminal emulator: what the console
// believes must be what a terminal shows.
#include "support/screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/host/posix/screen_bytes.hpp"
#include "terminal/emulator.hpp"

namespace zelq {
namespace {

using testing::Emulator;
using testing::Position;
using Rows = std::vector<std::pair<int, std::string>>;

// One full row of the default 80-column window, so printing it from column 1 fills the row exactly
// and forces the wrap.
const std::string k80(80, 'a');

Position CursorOf(const Screen& screen) { return {screen.column, screen.row}; }

// What the terminal host sends for the steps.
std::string Bytes(const ScreenUpdate& update) {
  // The host code appends, so starting from an empty string keeps the result to the steps of this
  // one update.
  std::string bytes;
  host::posix::AppendScreenBytes(update, bytes);
  return bytes;
}

// Moves the model and the terminal together, so both start from the same cursor. The position must
// lie inside the window: for one outside, RenderCursor yields no steps and both stay where they
// were.
void PlaceAt(Emulator& terminal, Screen& screen, Position at) {
  ScreenUpdate out;
  RenderCursor(screen, at.column, at.row, out);
  terminal.Feed(Bytes(out));
}

// The model carries the cursor from one call to the next, so a terminal must be fed by the same
// Screen throughout or the two drift apart.
void Show(Emulator& terminal, Screen& screen, std::string_view text) {
  ScreenUpdate out;
  RenderText(screen, text, out);
  terminal.Feed(Bytes(out));
}

struct Case {
  const char* name;
  Position start;
  std::string text;
  Position cursor;
  // Only the rows listed here are compared. Blanks left of the text count, trailing ones do not:
  // "ab" from column 7 is expected as six spaces and "ab".
  Rows rows;
  // A case that leaves this out demands silence, not just an unchecked count.
  int beeps = 0;
};

void Check(const Case& c, const Emulator& terminal, const Screen& screen) {
  EXPECT_EQ(CursorOf(screen), c.cursor) << c.name;
  // The terminal's cursor, never held in the last column, is the console's.
  EXPECT_EQ(terminal.Cursor(), c.cursor) << c.name;
  for (const auto& [row, text] : c.rows) EXPECT_EQ(terminal.Row(row), text) << c.name << ", row " << row;
  EXPECT_EQ(terminal.Beeps(), c.beeps) << c.name;
}

TEST(Screen, MovesTheCursorAsTheConsoleDoes) {
  // In the wrapping case a, b and c take columns 78 to 80 of row 3, so d lands in column 1 of row
  // 4 and the cursor in column 2. The control bytes need an explicit length of 4 because the last
  // is NUL; it takes a column too, which is why three visible glyphs leave the cursor in column 5.
  const Case cases[] = {
      {"glyphs", {1, 3}, "abc", {4, 3}, {{3, "abc"}}},
      {"80 glyphs end on the next row", {1, 3}, k80, {1, 4}, {{3, k80}, {4, ""}}},
      {"wrapping goes on", {78, 3}, "abcd", {2, 4}, {{3, std::string(77, ' ') + "abc"}, {4, "d"}}},
      {"BS moves left", {1, 5}, "ab\bX", {3, 5}, {{5, "aX"}}},
      {"BS stops at column 1", {1, 5}, "a\b\b\bX", {2, 5}, {{5, "X"}}},
      {"BS does not go back over a wrap", {1, 6}, k80 + "\bX", {2, 7}, {{6, k80}, {7, "X"}}},
      {"BEL beeps and stays", {10, 2}, "a\ab", {12, 2}, {{2, "         ab"}}, 1},
      {"LF keeps the column", {5, 3}, "x\ny", {7, 4}, {{3, "    x"}, {4, "     y"}}},
      {"CR goes to column 1", {1, 3}, "abc\rX", {2, 3}, {{3, "Xbc"}}},
      {"line end", {7, 3}, "ab\r\n", {1, 4}, {{3, "      ab"}}},
      {"bare line end", {30, 8}, "\r\n", {1, 9}, {{8, ""}}},
      {"other control bytes are glyphs", {1, 1}, std::string("\x01\x09\x1b\x00", 4), {5, 1},
       {{1, "\u263A\u25CB\u2190"}}},
  };
  for (const auto& c : cases) {
    // A new pair for each case, since beeps and text would otherwise carry over into the next.
    Emulator terminal;
    Screen screen;
    PlaceAt(terminal, screen, c.start);
    Show(terminal, screen, c.text);
    Check(c, terminal, screen);
  }
}

TEST(Screen, ScrollsFromTheLastRowOnly) {
  const Case cases[] = {
      {"LF on the last row", {5, 25}, "\n", {5, 25}, {{1, "line 2"}, {24, "line 25"}, {25, ""}}},
      {"last column of the last row", {1, 25}, k80, {1, 25}, {{1, "line 2"}, {24, k80}, {25, ""}}},
      {"text goes on after the scroll", {79, 25}, "abc", {2, 25},
       {{24, "line 25" + std::string(71, ' ') + "ab"}, {25, "c"}}},
      {"LF above the last row", {1, 24}, "\n", {1, 25}, {{1, "line 1"}, {25, "line 25"}}},
      {"last column above the last row", {80, 24}, "z", {1, 25},
       {{1, "line 1"}, {24, "line 24" + std::string(72, ' ') + "z"}}},
  };
  for (const auto& c : cases) {
    Emulator terminal;
    Screen screen;
    for (int row = 1; row <= 25; ++row) {
      // Each row is reached by a cursor move, not a line feed, so filling the screen cannot scroll
      // it.
      PlaceAt(terminal, screen, {1, row});
      Show(terminal, screen, "line " + std::to_string(row));
    }
    PlaceAt(terminal, screen, c.start);
    Show(terminal, screen, c.text);
    Check(c, terminal, screen);
  }
}

TEST(Screen, WrapsAtTheWidthOfItsWindow) {
  Emulator terminal(10, 40);
  // Screen takes columns before rows, the emulator above rows before columns.
  Screen screen{40, 10, 1, 1};
  PlaceAt(terminal, screen, {1, 2});
  Show(terminal, screen, std::string(45, 'w'));
  // Check reads only the name, cursor, rows and beeps, so the start and text given here have no
  // effect. Of 45 glyphs 40 fill row 2 and 5 go to row 3, leaving the cursor in column 6.
  Check({"45 glyphs on 40 columns", {1, 2}, "", {6, 3}, {{2, std::string(40, 'w')}, {3, "wwwww"}}},
        terminal, screen);
}

TEST(Screen, MovesTheCursorOnlyInsideTheWindow) {
  // Column 26 is valid but row 26 is not, so these two cases would catch swapped coordinates.
  const struct {
    Position target;
    bool moves;
  } cases[] = {
      {{0, 3}, false}, {{81, 3}, false}, {{1, 0}, false}, {{1, 26}, false},
      {{80, 25}, true}, {{1, 1}, true},  {{26, 3}, true},
  };
  for (auto [target, moves] : cases) {
    Emulator terminal;
    Screen screen;
    // No target equals this position, so a refused move can be told from one carried out.
    PlaceAt(terminal, screen, {5, 5});
    ScreenUpdate out;
    RenderCursor(screen, target.column, target.row, out);
    terminal.Feed(Bytes(out));
    Position expected = moves ? target : Position{5, 5};
    EXPECT_EQ(CursorOf(screen), expected);
    EXPECT_EQ(terminal.Cursor(), expected);
    // A refused move must send nothing at all, not a move back to the old place.
    EXPECT_EQ(out.steps.empty(), !moves);
  }
}

TEST(Screen, ClearBlanksEverythingAndGoesHome) {
  Emulator terminal;
  Screen screen;
  for (int row : {1, 12, 25}) {
    PlaceAt(terminal, screen, {30, row});
    Show(terminal, screen, "text");
  }
  ScreenUpdate out;
  RenderClear(screen, out);
  terminal.Feed(Bytes(out));
  EXPECT_EQ(CursorOf(screen), (Position{1, 1}));
  EXPECT_EQ(terminal.Cursor(), (Position{1, 1}));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(terminal.Row(row), "") << row;
}

TEST(Screen, ShowsCodePage437Glyphs) {
  Emulator terminal;
  Screen screen;
  Show(terminal, screen, "\xb0\xb1\xb2\xb3\xc4\x84\xfe");
  const char32_t glyphs[] = {U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2500', U'\u00E4', U'\u25A0'};
  // Cells hold code points, so each input byte must fill one column however many bytes its glyph
  // takes when sent.
  for (int column = 1; column <= 7; ++column) {
    EXPECT_EQ(terminal.Cell(column, 1), glyphs[column - 1]) << column;
  }
  EXPECT_EQ(terminal.Cursor(), (Position{8, 1}));
}

TEST(Screen, PlainStreamKeepsControlBytesAndSendsGlyphs) {
  ScreenUpdate out;
  // No Screen is passed, so no cursor is tracked here. CR, LF, BEL and BS go through unchanged,
  // while 0x01 and 0x09 become glyphs, so a tab byte does not act as a tab.
  RenderPlain("a\x01\r\n\a\b\xb0\x09", out);
  EXPECT_EQ(Bytes(out), "a\u263A\r\n\a\b\u2591\u25CB");
}

}  // namespace
}  // namespace zelq
