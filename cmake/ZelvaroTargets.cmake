# Helpers that keep every layer's CMakeLists.txt a few lines long.
#
# Each folder under sources/ that holds a CMakeLists.txt is one library: it
# takes the .cpp/.h files of its own folder (plus any EXTRA_DIRS), exposes
# sources/ as its include root and lists the libraries it builds on.

set(ZELVARO_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/sources)
set(ZELVARO_WARNINGS -Wall -Wextra)
# In a unity build each source is included into a batch file, where GCC
# takes file-local types used by other file-local types for header mistakes.
if(ZELVARO_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND ZELVARO_WARNINGS -Wno-subobject-linkage)
endif()
if(ZELVARO_WERROR)
  list(APPEND ZELVARO_WARNINGS -Werror)
endif()
separate_arguments(ZELVARO_TEST_FLAGS UNIX_COMMAND "${ZELVARO_TEST_CXX_FLAGS}")

function(zelvaro_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_DIRS;RESOURCES" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(dir IN LISTS ARG_EXTRA_DIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  endforeach()
  file(GLOB files CONFIGURE_DEPENDS ${globs})
  add_library(${name} STATIC ${files} ${ARG_RESOURCES})
  target_include_directories(${name} PUBLIC ${ZELVARO_SOURCE_ROOT})
  target_compile_options(${name} PRIVATE ${ZELVARO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# The precompiled header every test program reuses: compiled once, by a
# small library with the test programs' flags.
function(zelvaro_test_pch)
  if(TARGET zelvaro_test_pch)
    return()
  endif()
  set(anchor ${CMAKE_BINARY_DIR}/zelvaro_test_pch.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// Compiles the test programs' precompiled header.\n")
  endif()
  add_library(zelvaro_test_pch STATIC ${anchor})
  set_target_properties(zelvaro_test_pch PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  target_compile_options(zelvaro_test_pch PRIVATE ${ZELVARO_WARNINGS} ${ZELVARO_TEST_FLAGS})
  target_link_libraries(zelvaro_test_pch PRIVATE GTest::gtest GTest::gmock Qt5::Core Threads::Threads)
  target_precompile_headers(zelvaro_test_pch PRIVATE <gtest/gtest.h> <QByteArray> <QObject> <QString> <QVector>
    <QDataStream> <QDebug> <atomic> <functional> <memory> <mutex> <string> <thread> <vector>)
endfunction()

# One test program per folder under tests/. GUI=ON gives it a QApplication
# (offscreen) instead of a QCoreApplication.
#
# CTest runs each program in SHARDS parts (GoogleTest's own sharding, 4 by
# default): one process per test spent most of the suite's time starting
# processes (sanitizer set-up, Qt, leak check at exit), while parts keep the
# cores busy. A failing part prints GoogleTest's list of failed tests; run the
# program with --gtest_filter to repeat one.
function(zelvaro_test name)
  cmake_parse_arguments(ARG "GUI" "SHARDS" "DEPS" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 4)
  endif()
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${files})
  target_compile_options(${name} PRIVATE ${ZELVARO_WARNINGS} ${ZELVARO_TEST_FLAGS})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE zelvaro_gui_test_main)
  else()
    target_link_libraries(${name} PRIVATE zelvaro_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(ZELVARO_PCH)
    zelvaro_test_pch()
    target_precompile_headers(${name} REUSE_FROM zelvaro_test_pch)
    # The moc file of a test program is nearly always empty; loading the
    # precompiled header into it would cost seconds for nothing.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  set(test_home ${CMAKE_BINARY_DIR}/test-home/${name})
  set(test_env
    QT_QPA_PLATFORM=offscreen
    HOME=${test_home}
    XDG_DATA_HOME=${test_home}/data
    XDG_CONFIG_HOME=${test_home}/config
    XDG_CACHE_HOME=${test_home}/cache
    XDG_RUNTIME_DIR=${test_home}/runtime
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # Filling every new block and holding 256 MiB of freed ones cost the GUI
    # tests, which allocate millions of small blocks, a third of their time;
    # use after free is still caught within the last 16 MiB freed.
    ASAN_OPTIONS=max_malloc_fill_size=0:quarantine_size_mb=16)
  file(MAKE_DIRECTORY ${test_home}/data ${test_home}/config ${test_home}/cache ${test_home}/runtime)
  file(CHMOD ${test_home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  # Each part starts the program through env, so the whole environment
  # reaches it (test properties would split the list).
  math(EXPR last_shard "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last_shard})
    add_test(NAME ${name}/${shard}
      COMMAND /usr/bin/env ${test_env} GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${shard}
              $<TARGET_FILE:${name}>)
  endforeach()
endfunction()

function(zelvaro_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ZELVARO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Placeholder firmware images in a library's resources.
include(ZelvaroFirmware)
