cmake_minimum_required(VERSION 3.20)
# The release zip holds programs that run: it is made, unpacked, and the
# zelq-upgrade.exe from it upgrades the sample tree as the Linux build does.
#   cmake -DBUILD_DIR=... -DWHOLE_RUNS=... -P package_run.cmake
# (with ZELQ_WINE and the Wine prefix in the environment)
set(work ${BUILD_DIR}/package-run)
file(REMOVE_RECURSE ${work})
execute_process(COMMAND cpack -G ZIP -B ${work} --config ${BUILD_DIR}/CPackConfig.cmake
  OUTPUT_QUIET RESULT_VARIABLE packed)
file(GLOB zip ${work}/*.zip)
if(NOT packed EQUAL 0 OR NOT zip)
  message(FATAL_ERROR "cpack made no zip")
endif()
file(MAKE_DIRECTORY ${work}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${work}/unpacked)
file(GLOB program ${work}/unpacked/*/zelq-upgrade.exe)
list(LENGTH program programs)
if(NOT programs EQUAL 1)
  message(FATAL_ERROR "no zelq-upgrade.exe in ${zip}")
endif()
get_filename_component(unpacked ${program} DIRECTORY)
foreach(document README-Windows.txt COPYRIGHT.txt)
  if(NOT EXISTS ${unpacked}/${document})
    message(FATAL_ERROR "no ${document} in ${zip}")
  endif()
endforeach()
# The copy step zelq-check.exe prints is PowerShell's, named so, and the
# README's first copy step is the same command.
file(MAKE_DIRECTORY ${work}/game)
foreach(again RANGE 2)  # Wine's own failed start, made again
  execute_process(COMMAND $ENV{ZELQ_WINE} ${unpacked}/zelq-check.exe
    WORKING_DIRECTORY ${work}/game OUTPUT_VARIABLE report)
  if(NOT report STREQUAL "")
    break()
  endif()
endforeach()
if(NOT report MATCHES "\nTo put it there, in PowerShell:\r?\n  Copy-Item -LiteralPath '[^']+zelq-upgrade.exe' -Destination '[^']+zelq-upgrade.exe'\r?\n")
  message(FATAL_ERROR "zelq-check.exe names no PowerShell copy step:\n${report}")
endif()
file(READ ${unpacked}/README-Windows.txt readme)
if(NOT readme MATCHES "In PowerShell, whose copy command zelq-check.exe prints:.*\n    Copy-Item -LiteralPath 'C:[^']+zelq-upgrade.exe' -Destination '[^']+zelq-upgrade.exe'\n.*in cmd")
  message(FATAL_ERROR "README-Windows.txt gives no copy step as zelq-check.exe prints it")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ZELQ_WINDOWS_UPGRADE=${program}
  ${WHOLE_RUNS} --gtest_filter=*/sample RESULT_VARIABLE ran)
file(REMOVE_RECURSE ${work})
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the zip's zelq-upgrade.exe did not run as the Linux build's")
endif()
