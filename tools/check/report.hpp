// The rehearsal as an operator reads it: where the upgrade would look, a
// table of the nodes, every stop in its order, and the verdict as the last
// line; and the lists of files to back up and names it would create.
#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "check/rehearse.hpp"
#include "support/host/process.hpp"

namespace zelq::check {

struct Setting {
  std::string currentDir;   // host path
  std::string programFile;  // host path of the zelq-upgrade that would run
  bool programPresent = false;
  // What puts it there, when it is not: a command for `copy.shell`, or with
  // no shell named, a sentence.
  host::ShellCommand copy;
  bool programDirIsCurrent = false;
  int columns = 80;
};

// The check's exit status, for scripts: the upgrade would go through, would
// stop, or would go through and leave the game (or a node) as it is. 2 is a
// usage error.
inline constexpr int kGoesThrough = 0;
inline constexpr int kWouldStop = 1;
inline constexpr int kLeavesGame = 3;
int CheckStatus(const Rehearsal& rehearsal);

// The verdict in one sentence, as the report's last paragraph begins.
std::string Verdict(const Rehearsal& rehearsal);

void PrintReport(const Setting& setting, const Rehearsal& rehearsal, std::FILE* out);

// `text` with its blanks held, so that no line breaks it; Plain gives them back.
std::string Whole(std::string text);
std::string Plain(std::string text);

// Paragraphs, one a line, wrapped at blanks to `columns` as the report is.
void PrintWrapped(const std::string& paragraphs, int columns, std::FILE* out);

// One path a line, shown visibly; or, with `nulls`, each path's bytes as
// they are and a NUL after each, for tar and xargs.
void PrintList(const std::set<std::string>& paths, bool nulls, std::FILE* out);

}  // namespace zelq::check
