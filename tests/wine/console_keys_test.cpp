// The Windows console's key events taken as the PC's keys: the same answers
// as the terminal's escape sequences give on POSIX, by the one shared table;
// and the break events.
#include "support/host/windows/console_keys.hpp"

#include <gtest/gtest.h>

#include "support/host/windows/console.hpp"

#include <optional>

namespace zelq::host::windows {
namespace {

constexpr DWORD kShift = SHIFT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
// Left Alt only; the table passes RIGHT_ALT_PRESSED by itself in a row of its own, since right Alt
// without Ctrl must act as Alt too.
constexpr DWORD kAlt = LEFT_ALT_PRESSED;
// Windows reports AltGr as right Alt together with left Ctrl, so this differs from kCtrl | kAlt,
// which holds the left Alt. With it Q must give the character '@', where plain Alt+Q gives scan
// code 0x10.
constexpr DWORD kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

struct Expected {
  // The default lets a row write {} for an event that must give no key.
  int code = -1;  // -1: no key
  bool extended = false;
};

// The code is a byte of the console's code page, not a Unicode value: U+00E4 is expected as 0x84.
Expected Character(int code) { return {code, false}; }
// The flag keeps equal numbers apart: Shift+F6 is scan code 0x59, which as a character would be
// 'Y'.
Expected Scan(int code) { return {code, true}; }

TEST(ConsoleKeys, EventsGiveThePcKeys) {
  const struct {
    const char* name;
    WORD virtualKey;
    wchar_t character;
    // Lock and enhanced-key flags may be set here as well; Up with NUMLOCK_ON | ENHANCED_KEY must
    // still give 0x48.
    DWORD held;
    Expected key;
  } cases[] = {
      {"y", 'Y', L'y', 0, Character('y')},
      {"Y with Shift", 'Y', L'Y', kShift, Character('Y')},
      {"Ctrl-C is a character", 'C', L'\x03', kCtrl, Character(3)},
      {"Enter", VK_RETURN, L'\r', 0, Character(13)},
      {"Escape", VK_ESCAPE, L'\x1b', 0, Character(27)},
      {"Backspace", VK_BACK, L'\b', 0, Character(8)},
      {"a-umlaut", 0xDE, L'\u00E4', 0, Character(0x84)},
      {"not in the code page", 'E', L'\u20AC', kAltGr, {}},
      {"AltGr makes a character", 'Q', L'@', kAltGr, Character('@')},
      {"F1", VK_F1, 0, 0, Scan(0x3B)},
      {"F10", VK_F10, 0, 0, Scan(0x44)},
      {"F11", VK_F11, 0, 0, Scan(0x85)},
      {"F12", VK_F12, 0, 0, Scan(0x86)},
      {"Shift+F6 gives the code of Y", VK_F6, 0, kShift, Scan(0x59)},
      {"Ctrl+F1", VK_F1, 0, kCtrl, Scan(0x5E)},
      {"Alt+F7 gives the code of n", VK_F7, 0, kAlt, Scan(0x6E)},
      {"Ctrl+Shift+F2: Ctrl wins", VK_F2, 0, kCtrl | kShift, Scan(0x5F)},
      {"Ctrl+Alt+F2: Alt wins", VK_F2, 0, kCtrl | kAlt, Scan(0x69)},
      {"right Alt as Alt", VK_F10, 0, RIGHT_ALT_PRESSED, Scan(0x71)},
      {"Shift+F12", VK_F12, 0, kShift, Scan(0x88)},
      {"Alt+2 gives the code of y", '2', L'2', kAlt, Scan(0x79)},
      {"Alt+0", '0', L'0', kAlt, Scan(0x81)},
      {"Alt+Y", 'Y', L'y', kAlt, Scan(0x15)},
      {"Alt+N", 'N', L'n', kAlt, Scan(0x31)},
      {"Alt+Q without a character", 'Q', 0, kAlt, Scan(0x10)},
      {"Alt with another key", VK_OEM_MINUS, L'-', kAlt, {}},
      {"Up", VK_UP, 0, 0, Scan(0x48)},
      {"Up with NumLock's flag", VK_UP, 0, NUMLOCK_ON | ENHANCED_KEY, Scan(0x48)},
      {"Down", VK_DOWN, 0, 0, Scan(0x50)},
      {"Left", VK_LEFT, 0, 0, Scan(0x4B)},
      {"Right", VK_RIGHT, 0, 0, Scan(0x4D)},
      {"Ctrl+Left", VK_LEFT, 0, kCtrl, Scan(0x73)},
      {"Home", VK_HOME, 0, 0, Scan(0x47)},
      {"End", VK_END, 0, 0, Scan(0x4F)},
      {"PgUp", VK_PRIOR, 0, 0, Scan(0x49)},
      {"PgDn", VK_NEXT, 0, 0, Scan(0x51)},
      {"Ins", VK_INSERT, 0, 0, Scan(0x52)},
      {"Del", VK_DELETE, 0, 0, Scan(0x53)},
      {"Shift+Tab", VK_TAB, L'\t', kShift, Scan(0x0F)},
      {"Tab", VK_TAB, L'\t', 0, Character(9)},
      {"keypad digit with NumLock", VK_NUMPAD7, L'7', NUMLOCK_ON, Character('7')},
      {"Shift alone", VK_SHIFT, 0, kShift, {}},
      {"Ctrl-Break comes as a break, not a key", VK_CANCEL, 0, kCtrl, {}},
  };
  // The names bind by position, so they must keep the order of the struct's members; its `key` is
  // called `expected` here.
  for (const auto& [name, virtualKey, character, held, expected] : cases) {
    std::optional<Key> key = KeyOfEvent(virtualKey, character, held);
    if (expected.code < 0) {
      EXPECT_FALSE(key.has_value()) << name;
      continue;
    }
    // Ends the test at a missing key, because the lines below dereference the optional.
    ASSERT_TRUE(key.has_value()) << name;
    EXPECT_EQ(key->code, expected.code) << name;
    EXPECT_EQ(key->extended, expected.extended) << name;
  }
}

// Ctrl-Break cannot be typed at the Unix terminal that Wine's console reads,
// and Wine turns a typed Ctrl-C into its event: the handler's answer to
// both, taken directly. The close of the window is the process's handler's.
TEST(ConsoleBreak, BothBreakEventsRequestABreak) {
  const struct {
    DWORD event;
    // Both the handler's expected answer and whether a break request is left behind.
    bool handled;
  } cases[] = {
      {CTRL_BREAK_EVENT, true}, {CTRL_C_EVENT, true}, {CTRL_CLOSE_EVENT, false},
      {CTRL_LOGOFF_EVENT, false}, {CTRL_SHUTDOWN_EVENT, false},
  };
  for (auto [event, handled] : cases) {
    // Nothing may be pending before the event. After the CTRL_BREAK_EVENT row this also shows that
    // taking the request cleared it, or the CTRL_C_EVENT row would fail here.
    EXPECT_FALSE(TakeBreakRequest()) << event;
    // FALSE makes Windows pass the event on to the next handler in the process.
    EXPECT_EQ(RequestBreak(event), handled ? TRUE : FALSE) << event;
    EXPECT_EQ(TakeBreakRequest(), handled) << event;
  }
}

}  // namespace
}  // namespace zelq::host::windows
