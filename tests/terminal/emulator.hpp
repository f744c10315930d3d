// A terminal emulator in memory (libvterm): the screen a real terminal would
// show for the bytes it is fed.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

struct VTerm;

namespace zelq::testing {

struct Position {
  int column = 0;  // from 1
  int row = 0;
  bool operator==(const Position&) const = default;
};

class Emulator {
 public:
  explicit Emulator(int rows = 25, int columns = 80);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(std::string_view bytes);
  // What the terminal sent back since the last call, such as its answer to
  // ESC [ 6 n.
  std::string TakeReplies();

  // In UTF-8, trailing blanks cut; rows count from 1.
  std::string Row(int row) const;
  char32_t Cell(int column, int row) const;
  Position Cursor() const;
  int Beeps() const { return beeps_; }

 private:
  static void CollectReply(const char* bytes, std::size_t length, void* self);
  static int CountBeep(void* self);

  VTerm* terminal_;
  std::string replies_;
  int beeps_ = 0;
};

// "(column, row)" in failure messages.
void PrintTo(const Position& position, std::ostream* out);

}  // namespace zelq::testing
