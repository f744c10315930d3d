# A manual page as it is installed: its .TH line dated and versioned as the
# release, the installed upgrade's path in it, compressed as Debian wants it
# (gzip -9n: no name, no time).
#   cmake -DPAGE=... -DOUT=....gz -DDATE=YYYY-MM-DD -DVERSION=... -DUPGRADE=/usr/lib/...
#     -P manual_page.cmake
file(READ ${PAGE} text)
string(REPLACE "@ZELQ_UPGRADE_PATH@" "${UPGRADE}" text "${text}")
if(text MATCHES "@ZELQ_")
  message(FATAL_ERROR "${PAGE} holds a name that is not filled in")
endif()
string(REGEX REPLACE "^(\\.TH [^ ]+ [0-9]+) \"[^\"]*\" \"[^\"]*\""
  "\\1 ${DATE} \"zelq-upgrade ${VERSION}\"" dated "${text}")
if(dated STREQUAL text)
  message(FATAL_ERROR "${PAGE} does not begin with .TH NAME SECTION \"\" \"zelq-upgrade\"")
endif()
string(REGEX REPLACE "\\.gz$" "" plain ${OUT})
get_filename_component(directory ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${directory})
file(WRITE ${plain} "${dated}")
execute_process(COMMAND gzip -9nf ${plain} RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${plain}")
endif()
