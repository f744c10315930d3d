/*
 * Feeds program output to libvterm and reads back the screen it draws. While Feed runs, libvterm
 * calls CollectReply and CountBeep, which add to the object's own fields; TakeReplies empties the
 * collected replies. Callers count positions from 1, libvterm from 0 with the row first, so Cell
 * and Cursor convert.
 */
#include "terminal/emulator.hpp"

#include <vterm.h>

#include <ostream>
#include <utility>

namespace zelq::testing {
namespace {

// For code points up to U+FFFF: U+2591 becomes E2 96 91.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

Emulator::Emulator(int rows, int columns) : terminal_(vterm_new(rows, columns)) {
  vterm_set_utf8(terminal_, 1);
  vterm_output_set_callback(terminal_, &Emulator::CollectReply, this);
  VTermScreen* screen = vterm_obtain_screen(terminal_);
  // Static because libvterm keeps the pointer, not a copy. Emulators can share it, as each passes
  // itself as the user data.
  static VTermScreenCallbacks callbacks{};
  callbacks.bell = &Emulator::CountBeep;
  vterm_screen_set_callbacks(screen, &callbacks, this);
  vterm_screen_reset(screen, 1);
}

Emulator::~Emulator() { vterm_free(terminal_); }

void Emulator::Feed(std::string_view bytes) {
  vterm_input_write(terminal_, bytes.data(), bytes.size());
}

std::string Emulator::TakeReplies() { return std::exchange(replies_, {}); }

char32_t Emulator::Cell(int column, int row) const {
  VTermScreenCell cell{};
  VTermPos position{row - 1, column - 1};
  vterm_screen_get_cell(vterm_obtain_screen(terminal_), position, &cell);
  // A cell with nothing written to it holds 0 and reads as a blank.
  return cell.chars[0] == 0 ? U' ' : cell.chars[0];
}

std::string Emulator::Row(int row) const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(terminal_, &rows, &columns);
  std::string text;
  for (int column = 1; column <= columns; ++column) AppendUtf8(text, Cell(column, row));
  // In a blank row nothing is found, npos + 1 wraps to 0 and the whole text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

Position Emulator::Cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
  return {position.col + 1, position.row + 1};
}

void Emulator::CollectReply(const char* bytes, std::size_t length, void* self) {
  static_cast<Emulator*>(self)->replies_.append(bytes, length);
}

int Emulator::CountBeep(void* self) {
  ++static_cast<Emulator*>(self)->beeps_;
  return 1;
}

void PrintTo(const Position& position, std::ostream* out) {
  *out << "(" << position.column << ", " << position.row << ")";
}

}  // namespace zelq::testing
