# Lists every check site of the upgrade's sources, where its failure stop names
# a location of its own: each CheckIo, CheckIoWithin, FileExists,
# DirectoryExists and DeleteIfPresent call, with its file, line, function and
# the step it checks.
# Run as cmake -DSOURCES=<files;...> -DOUTPUT=<file> -P check_sites.cmake.
string(REPLACE "|" ";" SOURCES "${SOURCES}")
set(entries "")
set(callers "")
foreach(source IN LISTS SOURCES)
  get_filename_component(base "${source}" NAME)
  string(APPEND callers "    \"${base}\",\n")
  if(base MATCHES "^(fileio|paths)\\.(cpp|hpp)$")
    continue()  # where the checks are made, not called
  endif()
  file(READ "${source}" text)
  # Lines as list items: the list separator and brackets kept out of the way.
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REPLACE "[" "@OPEN@" text "${text}")
  string(REPLACE "]" "@CLOSE@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  set(function "")
  set(previous "")
  set(within_file FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^(namespace|using|struct|enum)" AND
       line MATCHES "^[A-Za-z][^@]*[ *&]([A-Za-z0-9_]+)\\([^@]*$")
      set(function "${CMAKE_MATCH_1}")
    endif()
    string(STRIP "${line}" step)
    set(kind "")
    if(step MATCHES "CheckIoWithin\\(")
      set(kind "true")
      set(within_file TRUE)
    elseif(step MATCHES "CheckIo\\(")
      set(kind "false")
    elseif(step MATCHES "(FileExists|DirectoryExists|DeleteIfPresent)\\(" AND NOT step MATCHES "^//")
      set(kind "false")
      set(previous "${step}")
    endif()
    if(NOT kind STREQUAL "" AND NOT step MATCHES "^//")
      set(shown "${previous}")
      string(REPLACE "\"" "\\\"" shown "${shown}")
      string(APPEND entries "    {\"${base}\", ${number}, ${kind}, \"${function}\", \"${shown}\"},\n")
    endif()
    if(NOT step STREQUAL "" AND NOT step MATCHES "^//" AND NOT step MATCHES "^Check")
      set(previous "${step}")
    endif()
  endforeach()
  # The steps that shared code stops within are the literals of its callers.
  if(within_file)
    string(REGEX MATCHALL "\"[A-Za-z][a-z ]+\"" literals "${text}")
    foreach(literal IN LISTS literals)
      string(APPEND callers "    ${literal},\n")
    endforeach()
  endif()
endforeach()
foreach(marker SEMICOLON OPEN CLOSE)
  set(sign ";")
  if(marker STREQUAL "OPEN")
    set(sign "[")
  elseif(marker STREQUAL "CLOSE")
    set(sign "]")
  endif()
  string(REPLACE "@${marker}@" "${sign}" entries "${entries}")
endforeach()
set(content "// Made at build time by cmake/check_sites.cmake from the upgrade's sources.
#include \"check/check_sites.hpp\"

namespace zelq::check {

const CheckSite kCheckSites[] = {
${entries}};
const std::size_t kCheckSiteCount = sizeof kCheckSites / sizeof kCheckSites[0];

const char* const kCallers[] = {
${callers}};
const std::size_t kCallerCount = sizeof kCallers / sizeof kCallers[0];

}  // namespace zelq::check
")
file(WRITE "${OUTPUT}.new" "${content}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
