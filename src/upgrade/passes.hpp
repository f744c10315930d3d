// The work loop: three passes over nodes 0 to 255 with a progress spinner.
#pragma once

namespace zelq {

// Called once the progress heading stands on row 3; returns after the closing
// lines. Stops with 3 first, changing nothing, where the program's directory
// holds none of the node directories that the current directory holds.
void RunPasses();

// Where the passes stand: pass 1 to 3 and its node, from the node's frame
// on; pass 0 before the first. For a tool that follows a run's steps.
struct PassPosition {
  int pass = 0;
  int node = 0;
};
PassPosition CurrentPosition();

}  // namespace zelq
