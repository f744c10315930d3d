// The program's check sites. Each names, where it is written, the step it
// follows; the compiler adds its file and line and lists it with every other
// site of the program, reached in a run or not. A failure stop's location
// names its site, and the list reads it back into the step's words.
#pragma once

#include <source_location>
#include <span>
#include <string>
#include <string_view>

namespace zelq {

struct Caller;

// A step as an operator is told it: part, action and subject, as in "pass 1,
// the rewrite of the command list," "opens" "the temporary file NewParty.qvx".
struct Step {
  const char* part;  // null: the caller's
  const char* action;
  const char* subject;  // null: the caller's file of `role`
  int role = 0;
  // The callers of shared code, which each stop at locations of their own.
  std::span<const Caller* const> callers = {};
  // What to mend where the program's own rule stops it here; null: the code says.
  const char* mend = nullptr;
};

// A caller of code that serves several (one conversion for two converters):
// its name is taken into the shared code's locations, so that the same step
// of two callers stops at two locations, each told in its caller's words.
struct Caller {
  static constexpr int kRoles = 4;

  const char* name;
  const char* part;  // null: the step's own
  const char* subjects[kRoles];
};

// The step's part and subject: its own, or else its caller's; null: none.
constexpr const char* PartOf(const Step& step, const Caller* caller) {
  return step.part != nullptr || caller == nullptr ? step.part : caller->part;
}
constexpr const char* SubjectOf(const Step& step, const Caller* caller) {
  if (step.subject != nullptr || caller == nullptr) return step.subject;
  return step.role >= 0 && step.role < Caller::kRoles ? caller->subjects[step.role] : nullptr;
}

// Whether the step is told whole: an action, a part and a subject, within
// each of its callers for shared code.
consteval bool Told(const Step& step) {
  if (step.action == nullptr) return false;
  if (step.callers.empty()) return step.part != nullptr && step.subject != nullptr;
  for (const Caller* caller : step.callers)
    if (PartOf(step, caller) == nullptr || SubjectOf(step, caller) == nullptr) return false;
  return true;
}

// A check as the compiler sees it where it is written: a template argument,
// made from the step it names (CheckIo<kOpensTemp>()).
struct Here {
  static constexpr unsigned kLongestFileName = 47;

  const Step& step;
  unsigned line;
  unsigned column;  // two checks on one line are two sites, and collide
  char file[kLongestFileName + 1]{};  // the source file's name, without its directory

  // The column as each compiler gives it: gcc through the library alone,
  // clang 14 (the fuzz build's) as a builtin alone.
  consteval Here(const Step& named, unsigned atLine = __builtin_LINE(),
#if __has_builtin(__builtin_COLUMN)
                 unsigned atColumn = __builtin_COLUMN(),
#else
                 unsigned atColumn = std::source_location::current().column(),
#endif
                 const char* path = __builtin_FILE())
      : step(named), line(atLine), column(atColumn) {
    if (!Told(named)) throw "a check names a step that is not told whole";
    const std::string_view name = std::string_view(path).substr(
        std::string_view(path).find_last_of("/\\") + 1);  // either compiler's separator
    if (name.size() > kLongestFileName) throw "a source file's name too long for its sites";
    name.copy(file, name.size());
  }
};

// One entry of the list of every check site, made before main runs.
struct CheckSite {
  explicit CheckSite(const Here& here);

  const Step& step;
  const char* file;
  unsigned line;
  unsigned column;
  const CheckSite* next;
};

template <Here here>
inline const CheckSite kCheckSite{here};

// The first of the list, in no particular order; null if the program has none.
const CheckSite* FirstCheckSite();

// The location that the failure stop names for a check at `site` (within
// `caller`'s, for shared code; null otherwise): four hex digits for the
// file's name and the caller's, four for the line.
std::string LocationOf(const CheckSite& site, const Caller* caller);

}  // namespace zelq
