# The door stands on nothing above it: a file under src/support/host/
# includes, of the program's own headers, only the door's and the PC's
# tables (src/support/pc/), and the tables include nothing but each other.
file(GLOB_RECURSE files "${SOURCE_DIR}/src/support/host/*" "${SOURCE_DIR}/src/support/pc/*")
set(faults "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    if(NOT header MATCHES "^support/(host|pc)/" OR
       (file MATCHES "/src/support/pc/" AND NOT header MATCHES "^support/pc/"))
      string(APPEND faults "\n  ${file}: ${header}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "below the door, includes from above it, or in the tables from the door:${faults}")
endif()
list(LENGTH files count)
message(STATUS "${count} files below the door include nothing from above it, the tables nothing of the door")
