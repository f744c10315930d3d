# Builds the fuzz targets with clang, in a build tree of their own, and runs
# each on a bounded number of inputs:
#   cmake -DSOURCE=<this directory> -DBUILD=<build tree> -DCXX=clang++
#         -DRUNS=command-list-fuzzer=N,record-files-fuzzer=M -DSEED=S -P run.cmake
# SEED 0 lets libFuzzer choose one. The corpora grow in BUILD/corpus; an input
# that breaks a property is kept in BUILD.
foreach(variable SOURCE BUILD CXX RUNS SEED)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "-D${variable}=... is missing")
  endif()
endforeach()
# In full: the targets work in a directory of their own.
get_filename_component(BUILD "${BUILD}" ABSOLUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -DCMAKE_CXX_COMPILER=${CXX}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j2 COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "," ";" RUNS "${RUNS}")
foreach(pair IN LISTS RUNS)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 target)
  list(GET pair 1 runs)
  set(corpus ${BUILD}/corpus/${target})
  file(MAKE_DIRECTORY ${corpus})
  # -len_control=0: inputs of any length from the start; grown slowly from a
  # few bytes, a file would take many thousand runs to hold its first record.
  execute_process(COMMAND ${BUILD}/${target} -runs=${runs} -seed=${SEED} -max_len=8192
                          -len_control=0 -print_final_stats=1 -artifact_prefix=${BUILD}/ ${corpus}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${target} broke a property; the input is kept in ${BUILD}")
  endif()
  message(STATUS "${target}: ${runs} inputs, no property broken")
endforeach()
