# A walk run as `shards` CTest tests, each the program under GoogleTest's own
# sharding: every game of the walk has as many slices as the program has
# shards (tests/testing/walk_games.hpp), so that each shard takes the same
# share of every game, and a shard with no point to walk fails. The number
# of shards is the walk's whole plan.
#   zelq_walk(NAME PROGRAM FILTER SHARDS [ENVIRONMENT ...] [PROPERTIES ...])
function(zelq_walk name program filter shards)
  cmake_parse_arguments(PARSE_ARGV 4 ARG "" "" "ENVIRONMENT;PROPERTIES")
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    add_test(NAME ${name}-${number} COMMAND ${program} --gtest_filter=${filter})
    set_tests_properties(${name}-${number} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};${ARG_ENVIRONMENT}"
      ${ARG_PROPERTIES})
  endforeach()
endfunction()
