# Installs the build under a fresh prefix, as an operator would: zelq-check
# and zelq-records in bin, zelq-upgrade off the PATH in lib/zelq-upgrade, the
# manual pages compressed, dated and versioned and without troff warnings,
# the documents and the bash completions; the programs answering --help and
# --version, and zelq-check naming the copy step from where it is installed.
#   cmake -DBUILD_DIR=... -DVERSION=... -DGROFF=... -P install_check.cmake
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REAL_PATH ${prefix} prefix)
# As its own component: the operator's install_manifest.txt stays theirs.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  --component programs OUTPUT_QUIET RESULT_VARIABLE installed)
set(failures "")
if(NOT installed EQUAL 0)
  string(APPEND failures "cmake --install failed\n")
endif()
foreach(file bin/zelq-check bin/zelq-records lib/zelq-upgrade/zelq-upgrade
    share/doc/zelq-upgrade/README.md share/doc/zelq-upgrade/copyright
    share/doc/zelq-upgrade/docs/names.md share/doc/zelq-upgrade/docs/safety.md
    share/doc/zelq-upgrade/docs/windows.md
    share/doc/zelq-upgrade/changelog.gz share/bash-completion/completions/zelq-upgrade
    share/bash-completion/completions/zelq-check share/bash-completion/completions/zelq-records)
  if(NOT EXISTS ${prefix}/${file})
    string(APPEND failures "no ${file}\n")
  endif()
endforeach()
if(EXISTS ${prefix}/bin/zelq-upgrade)
  string(APPEND failures "bin/zelq-upgrade: the upgrade is on the PATH\n")
endif()
foreach(program zelq-upgrade zelq-check zelq-records)
  set(page ${prefix}/share/man/man1/${program}.1.gz)
  if(NOT EXISTS ${page})
    string(APPEND failures "no share/man/man1/${program}.1.gz\n")
    continue()
  endif()
  execute_process(COMMAND gzip -dc ${page} OUTPUT_VARIABLE text)
  string(TOUPPER ${program} title)
  if(NOT text MATCHES "^\\.TH ${title} 1 [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] \"zelq-upgrade ${VERSION}\" ")
    string(APPEND failures "${program}.1.gz: no date and version in its .TH line\n")
  endif()
  # The upgrade's path is the one under this prefix, never another's.
  string(REPLACE "/usr/lib/zelq-upgrade" "" others "${text}")
  if(NOT others STREQUAL text OR text MATCHES "@ZELQ_")
    string(APPEND failures "${program}.1.gz names the upgrade's path of another prefix\n")
  endif()
  if(program MATCHES "^zelq-(upgrade|check)$" AND
     NOT text MATCHES "cp ${prefix}/lib/zelq-upgrade/zelq-upgrade ")
    string(APPEND failures "${program}.1.gz: no cp ${prefix}/lib/zelq-upgrade/zelq-upgrade\n")
  endif()
  execute_process(COMMAND sh -c "gzip -dc \"$0\" | \"$1\" -man -ww -z" ${page} ${GROFF}
    ERROR_VARIABLE warnings)
  if(NOT warnings STREQUAL "")
    string(APPEND failures "${program}.1: ${warnings}")
  endif()
endforeach()

foreach(tool bin/zelq-check bin/zelq-records lib/zelq-upgrade/zelq-upgrade)
  get_filename_component(name ${tool} NAME)
  execute_process(COMMAND ${prefix}/${tool} --help OUTPUT_VARIABLE usage RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT usage MATCHES "^usage: (\\./)?${name}( |\n)")
    string(APPEND failures "${name} --help: status ${status}, ${usage}\n")
  endif()
  execute_process(COMMAND ${prefix}/${tool} --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT version MATCHES "^${name}( \\(zelq-upgrade\\))? ${VERSION}\n$")
    string(APPEND failures "${name} --version: status ${status}, ${version}\n")
  endif()
endforeach()

file(MAKE_DIRECTORY ${prefix}/game)
execute_process(COMMAND ${prefix}/bin/zelq-check WORKING_DIRECTORY ${prefix}/game
  OUTPUT_VARIABLE report)
# Whole on the line below its head, which names the shell.
if(NOT report MATCHES "\nTo put it there, in a POSIX shell:\n  cp ${prefix}/lib/zelq-upgrade/zelq-upgrade ${prefix}/game/zelq-upgrade\n")
  string(APPEND failures "zelq-check names no copy step from the installed upgrade:\n${report}")
endif()
file(REMOVE_RECURSE ${prefix})
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
