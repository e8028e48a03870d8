# libFuzzer targets: a clang build with ZELVARO_FUZZ=ON compiles every library
# with coverage instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer;
# only the fuzz targets link libFuzzer's main. Each target links the one library
# it feeds. `zelvaro_fuzz_all` builds every target and the seed writer, and so
# only the libraries they need.

add_custom_target(zelvaro_fuzz_all)

function(zelvaro_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ZELVARO_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(zelvaro_fuzz_all ${name})
endfunction()
