/*
 * Links the check sites into a list as they are constructed, and gives a site its location text.
 */
#include "support/sites.hpp"

#include <cstdint>
#include <cstdio>

namespace zelq {
namespace {

// Constant-initialised: empty before any site's entry, made at start-up, links in.
const CheckSite* first = nullptr;

}  // namespace

CheckSite::CheckSite(const Here& here)
    : step(here.step), file(here.file), line(here.line), column(here.column), next(first) {
  first = this;
}

const CheckSite* FirstCheckSite() { return first; }

std::string LocationOf(const CheckSite& site, const Caller* caller) {
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::string_view text) {
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  };
  if (caller != nullptr) {
    mix(caller->name);
    // Marks where the name ends: "ab" with "c" mixes other bytes than "a" with "bc".
    mix(">");
  }
  mix(site.file);
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", (hash ^ (hash >> 16)) & 0xFFFFu,
                site.line & 0xFFFFu);
  return text;
}

}  // namespace zelq
