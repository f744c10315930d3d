// The rehearsal as an operator reads it: where the upgrade would look, a
// table of the nodes, every stop in its order, and the verdict as the last
// line; and the lists of files to back up and names it would create.
#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "check/rehearse.hpp"

namespace zelq::check {

struct Setting {
  std::string currentDir;   // host path
  std::string programFile;  // host path of the zelq-upgrade that would run
  bool programPresent = false;
  std::string copyCommand;  // the command that puts it there, when it is not
  bool programDirIsCurrent = false;
  int columns = 80;
};

void PrintReport(const Setting& setting, const Rehearsal& rehearsal, std::FILE* out);

// `text` with its blanks held, so that no line breaks it.
std::string Whole(std::string text);

// Paragraphs, one a line, wrapped at blanks to `columns` as the report is.
void PrintWrapped(const std::string& paragraphs, int columns, std::FILE* out);

// One path a line, shown visibly; or, with `nulls`, each path's bytes as
// they are and a NUL after each, for tar and xargs.
void PrintList(const std::set<std::string>& paths, bool nulls, std::FILE* out);

}  // namespace zelq::check
