// The dialogue's and the passes' steps that a check follows, in the words
// zelq-check tells them in (support/sites.hpp).
#pragma once

#include "support/sites.hpp"

namespace zelq::steps {

inline constexpr char kStart[] = "the start, before the passes,";

inline constexpr Step kStartShown{kStart, "writes", "on the screen"};
inline constexpr Step kRunLocked{kStart, "locks", "the current directory and the program directory"};
inline constexpr Step kNodeDirectoriesSought{kStart, "looks for",
                                             "the node directories here and beside the program"};
// The program's own rule: run elsewhere than from its copy in the game directory.
inline constexpr Step kAwayFromTheGame{
    kStart, "finds none of", "the node directories beside the program", 0, {},
    "the directory that holds zelq-upgrade holds none of the node directories (Quor<n>) of the "
    "current one, or lies deeper than DOS names reach. The upgrade converts the configuration "
    "files beside itself: copy it into the game directory and run it there, as ./zelq-upgrade "
    "(zelq-check in the game directory prints the copy command)"};
inline constexpr Step kSpinnerShown{"a pass, drawing its spinner,", "writes", "on the screen"};
inline constexpr Step kEndShown{"the end of the run, after the passes,", "writes", "on the screen"};

}  // namespace zelq::steps
