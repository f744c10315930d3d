// The program's entry: the banner, the question, and the answer's branch.
#pragma once

namespace zelq {

// Never returns: the program ends with status 0 after either answer.
[[noreturn]] void RunUpgrade();

}  // namespace zelq
