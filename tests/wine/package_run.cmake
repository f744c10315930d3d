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
execute_process(COMMAND ${CMAKE_COMMAND} -E env ZELQ_WINDOWS_UPGRADE=${program}
  ${WHOLE_RUNS} --gtest_filter=*/sample RESULT_VARIABLE ran)
file(REMOVE_RECURSE ${work})
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the zip's zelq-upgrade.exe did not run as the Linux build's")
endif()
