# Fuzz targets, one per reader of outside bytes.
#
# In a clang build with ZELVARO_FUZZ=ON every library is compiled with
# coverage instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer and
# each target links libFuzzer's main (scripts/fuzz.sh runs them).
# `zelvaro_fuzz_all` builds every target and the seed writers, and so only the
# libraries they need; `zelvaro_fuzz_targets` only the targets, for a run that
# takes its seeds from the test build's writers (the device simulators behind
# the capture seeds are then not compiled twice).
#
# In the ordinary build with tests, each target links a small replay main
# instead, and CTest replays the seeds the project's writers make and the
# regression inputs under fuzz/regressions/<target> with the build's own
# sanitizers: no second compiler build is needed to keep them passing.

add_custom_target(zelvaro_fuzz_targets)
add_custom_target(zelvaro_fuzz_all)
add_dependencies(zelvaro_fuzz_all zelvaro_fuzz_targets)

# The harnesses' own code (the targets' entry points, the replay main and the
# seed writers) takes the test programs' flags in the ordinary build, as test
# code does: the product's code they drive keeps its own. The clang build
# keeps its instrumentation everywhere.
set(ZELVARO_FUZZ_HARNESS_FLAGS ${ZELVARO_WARNINGS})
if(NOT ZELVARO_FUZZ)
  set(ZELVARO_FUZZ_HARNESS_FLAGS ${ZELVARO_TEST_PROGRAM_FLAGS})
  add_library(zelvaro_fuzz_replay STATIC ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_compile_options(zelvaro_fuzz_replay PRIVATE ${ZELVARO_FUZZ_HARNESS_FLAGS})
  set(ZELVARO_FUZZ_SEEDS ${PROJECT_BINARY_DIR}/fuzz-replay-seeds)
endif()

function(zelvaro_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ZELVARO_FUZZ_HARNESS_FLAGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  add_dependencies(zelvaro_fuzz_targets ${name})
  if(ZELVARO_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  target_link_libraries(${name} PRIVATE zelvaro_fuzz_replay)
  set(inputs ${ZELVARO_FUZZ_SEEDS}/${name})
  if(EXISTS ${PROJECT_SOURCE_DIR}/fuzz/regressions/${name})
    list(APPEND inputs ${PROJECT_SOURCE_DIR}/fuzz/regressions/${name})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${inputs})
  # The allocation limit libFuzzer sets (-malloc_limit_mb=64): a reader that
  # sizes memory by a count it has not read the data for fails here too.
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED zelvaro_fuzz_seeds
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=max_allocation_size_mb=64:allocator_may_return_null=0:detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
