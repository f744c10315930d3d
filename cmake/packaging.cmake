# Releases: `cmake --build BUILD --target package` makes a .deb of the Linux
# programs, or a .zip of the Windows programs with the README and the Windows
# notes, whatever the
# build's host. It installs exactly what `cmake --install` installs, as its
# own component, so that the two keep their install manifests apart.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS zelq-upgrade RUNTIME DESTINATION ${ZELQ_UPGRADE_INSTALL_DIR} COMPONENT programs)
install(TARGETS zelq-check zelq-records RUNTIME DESTINATION ${ZELQ_TOOLS_INSTALL_DIR}
  COMPONENT programs)
if(WIN32)
  install(FILES README.md DESTINATION . COMPONENT programs)
  install(FILES docs/windows.md DESTINATION docs COMPONENT programs)
  install(FILES packaging/README-Windows.txt DESTINATION . COMPONENT programs)
  install(FILES packaging/copyright DESTINATION . RENAME COPYRIGHT.txt COMPONENT programs)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  # The changelog's first entry is this release: its maintainer and its date.
  file(STRINGS packaging/changelog changelog)
  list(GET changelog 0 release)
  if(NOT release MATCHES "^zelq-upgrade \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog does not begin with release ${PROJECT_VERSION}")
  endif()
  list(FILTER changelog INCLUDE REGEX "^ -- ")
  list(GET changelog 0 signature)
  if(NOT signature MATCHES "^ -- (.+ <[^>]+>)  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9]+) ")
    message(FATAL_ERROR "packaging/changelog: no maintainer and date in \"${signature}\"")
  endif()
  set(ZELQ_MAINTAINER ${CMAKE_MATCH_1})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_3} month)
  math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
  string(LENGTH ${month} digits)
  if(digits EQUAL 1)
    set(month 0${month})
  endif()
  set(ZELQ_RELEASE_DATE ${CMAKE_MATCH_4}-${month}-${CMAKE_MATCH_2})

  # The pages name the upgrade's path under the prefix they are installed
  # under, which `cmake --install --prefix` may choose: made as they are
  # installed, straight into place.
  foreach(page zelq-upgrade.1 zelq-check.1 zelq-records.1)
    install(CODE "
      set(page \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/${page}.gz\")
      execute_process(COMMAND \"${CMAKE_COMMAND}\" -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}
        \"-DOUT=\${page}\" -DDATE=${ZELQ_RELEASE_DATE} -DVERSION=${PROJECT_VERSION}
        \"-DUPGRADE=\${CMAKE_INSTALL_PREFIX}/${ZELQ_UPGRADE_INSTALL_DIR}/zelq-upgrade\"
        -P ${PROJECT_SOURCE_DIR}/cmake/manual_page.cmake RESULT_VARIABLE made)
      if(NOT made EQUAL 0)
        message(FATAL_ERROR \"cannot make \${page}\")
      endif()
      message(STATUS \"Installing: \${page}\")
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${page}\")"
      COMPONENT programs)
  endforeach()
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog}
    DEPENDS packaging/changelog VERBATIM)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  add_custom_target(release-files ALL DEPENDS ${changelog})

  install(FILES README.md packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT programs)
  # Where the README points: docs/ beside it, as in the source tree.
  install(FILES docs/names.md docs/safety.md docs/windows.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT programs)
  # Bash loads a command's completion from a file of the command's name.
  foreach(program zelq-upgrade zelq-check zelq-records)
    install(FILES packaging/bash-completion RENAME ${program}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT programs)
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZELQ_MAINTAINER})
endif()
set(CPACK_PACKAGE_NAME zelq-upgrade)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upgrade a ZELQ game tree's data files from 1.0 to 1.5")
set(CPACK_PACKAGE_DESCRIPTION "\
zelq-upgrade converts, once and in place, the data files of a multi-node
ZELQ game tree from the layouts of release 1.0 to those of release 1.5: each
node's line in the host's command list, its player file and its
configuration file, each through a temporary file so that a complete copy of
every file's data stands on disk at every moment. It is installed off the
PATH, in /usr/lib/zelq-upgrade, to be copied into the game directory and run
from there.
.
zelq-check tells beforehand whether the upgrade would go through and where it
would stop, and lists the files to back up; zelq-records shows the records of
a configuration or player file field by field.")
set(CPACK_PACKAGE_CONTACT ${ZELQ_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};programs;/")
include(CPack)
