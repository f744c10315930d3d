// Sample game trees for the benchmark: made once per shape, copied fresh for
// every run.
#pragma once

#include <filesystem>
#include <string>

namespace zelq::bench {

namespace fs = std::filesystem;

struct Shape {
  int nodes;             // nodes 0 to nodes - 1
  long players;          // player records per node; one configuration record each
  int otherEntries = 0;  // empty files beside the node directories
  int nodeEntries = 0;   // empty files in each node directory beside its own
};

inline constexpr int kListLines = 512;

// The program directory text of a program copied into `gameDir`.
std::string DosDirText(const fs::path& gameDir);

// Writes a 1.0 tree of `shape` whose launch lines name `runDir`, the directory
// its copies will be upgraded in; the command list is padded to kListLines.
void MakeTemplate(const std::string& sampleTreeTool, const fs::path& dir, const Shape& shape,
                  const fs::path& runDir);

// A fresh copy of `templateDir` at `runDir` with the program copied in, flushed
// to disk and left alone long enough that it looks like a tree at rest.
void FreshCopy(const fs::path& templateDir, const fs::path& runDir, const std::string& program);

// Empty when both trees hold the same names and bytes, else the first difference.
std::string TreeDifference(const fs::path& a, const fs::path& b);

}  // namespace zelq::bench
