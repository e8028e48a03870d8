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
# What the test programs, their precompiled headers and the benchmark programs
# are compiled with.
set(ZELVARO_TEST_PROGRAM_FLAGS ${ZELVARO_WARNINGS} ${ZELVARO_TEST_FLAGS})

# The precompiled headers the libraries reuse, compiled once each by a small
# library with the libraries' flags: "core" (QtCore and the standard library)
# for the back-end libraries, which never see QtWidgets, and "widgets" (core
# plus the common QtGui and QtWidgets headers) for the rest.
set(ZELVARO_PCH_CORE_HEADERS <QByteArray> <QCoreApplication> <QDataStream> <QDebug> <QDir> <QFile>
  <QFileInfo> <QList> <QMetaType> <QMutex> <QObject> <QPointer> <QString> <QStringList> <QThread> <QTimer>
  <QVariant> <QVector> <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <functional>
  <map> <memory> <mutex> <optional> <stdexcept> <string> <thread> <utility> <vector>)
set(ZELVARO_PCH_WIDGETS_HEADERS <QApplication> <QColor> <QDialog> <QEvent> <QFontMetrics> <QGridLayout>
  <QHBoxLayout> <QIcon> <QKeyEvent> <QLabel> <QMouseEvent> <QPainter> <QPushButton> <QScrollArea>
  <QStackedWidget> <QVBoxLayout> <QWidget>)
function(zelvaro_library_pch kind)
  set(pch zelvaro_library_pch_${kind})
  if(TARGET ${pch})
    return()
  endif()
  set(anchor ${CMAKE_BINARY_DIR}/${pch}.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// Compiles a precompiled header the libraries reuse.\n")
  endif()
  add_library(${pch} STATIC ${anchor})
  set_target_properties(${pch} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  target_compile_options(${pch} PRIVATE ${ZELVARO_WARNINGS})
  set(headers ${ZELVARO_PCH_CORE_HEADERS})
  if(kind STREQUAL "widgets")
    target_link_libraries(${pch} PRIVATE Qt5::Widgets Threads::Threads)
    list(APPEND headers ${ZELVARO_PCH_WIDGETS_HEADERS})
  else()
    target_link_libraries(${pch} PRIVATE Qt5::Core Threads::Threads)
  endif()
  target_precompile_headers(${pch} PRIVATE ${headers})
endfunction()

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
  if(ZELVARO_PCH)
    if("Qt5::Widgets" IN_LIST ARG_DEPS OR "zelvaro_vel_widgets" IN_LIST ARG_DEPS)
      set(kind widgets)
    else()
      set(kind core)
    endif()
    zelvaro_library_pch(${kind})
    target_precompile_headers(${name} REUSE_FROM zelvaro_library_pch_${kind})
  endif()
endfunction()

# The precompiled headers the test programs reuse, compiled once each by a
# small library with the test programs' flags: GoogleTest, the common Qt core
# headers and the standard library, plus for the GUI programs the common
# widget headers and QSignalSpy. (QTest stays out: what it includes depends on
# which Qt modules a program links.)
function(zelvaro_test_pch kind)
  set(pch zelvaro_test_pch_${kind})
  if(TARGET ${pch})
    return()
  endif()
  set(anchor ${CMAKE_BINARY_DIR}/${pch}.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// Compiles a precompiled header the test programs reuse.\n")
  endif()
  add_library(${pch} STATIC ${anchor})
  set_target_properties(${pch} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  target_compile_options(${pch} PRIVATE ${ZELVARO_TEST_PROGRAM_FLAGS})
  target_link_libraries(${pch} PRIVATE GTest::gtest GTest::gmock Qt5::Core Threads::Threads)
  set(headers <gtest/gtest.h> ${ZELVARO_PCH_CORE_HEADERS})
  if(kind STREQUAL "gui")
    find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
    target_link_libraries(${pch} PRIVATE Qt5::Widgets Qt5::Test)
    list(APPEND headers ${ZELVARO_PCH_WIDGETS_HEADERS} <QImage> <QMessageBox> <QScrollBar> <QSignalSpy>
      <QTemporaryDir>)
  endif()
  target_precompile_headers(${pch} PRIVATE ${headers})
endfunction()

# One test program per folder under tests/. GUI=ON gives it a QApplication
# (offscreen) instead of a QCoreApplication.
#
# CTest runs each program in SHARDS parts on 8 cores (GoogleTest's own
# sharding, 2 by default) and in proportionally fewer on fewer cores. Each
# part is a process of its own and pays again for the sanitizers' set-up,
# Qt's start, what its tests set up once and the leak check at exit: enough
# parts keep the cores busy, more only add that cost (with the parts made for
# 8 cores, the suite took half as much CPU again on 2). A failing part prints
# GoogleTest's list of failed tests; run the program with --gtest_filter to
# repeat one.
function(zelvaro_test name)
  cmake_parse_arguments(ARG "GUI" "SHARDS" "DEPS" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 2)
  endif()
  set(cores ${ZELVARO_TEST_CORES})
  if(NOT cores OR cores GREATER 8)
    set(cores 8)
  endif()
  math(EXPR ARG_SHARDS "(${ARG_SHARDS} * ${cores} + 7) / 8")
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${files})
  target_compile_options(${name} PRIVATE ${ZELVARO_TEST_PROGRAM_FLAGS})
  if(ARG_GUI)
    # Every GUI program links QtTest: the GUI programs' precompiled header
    # holds QSignalSpy, and is only valid with QtTest's definitions.
    find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
    target_link_libraries(${name} PRIVATE zelvaro_gui_test_main Qt5::Test)
  else()
    target_link_libraries(${name} PRIVATE zelvaro_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(ZELVARO_PCH)
    if(ARG_GUI)
      set(kind gui)
    else()
      set(kind core)
    endif()
    zelvaro_test_pch(${kind})
    target_precompile_headers(${name} REUSE_FROM zelvaro_test_pch_${kind})
    # Without unity batches the moc file of a test program is compiled on its
    # own, and it is nearly always empty: the precompiled header would cost
    # seconds for nothing.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  # The home and XDG folders are each process's own, made by the test
  # programs' main (tests/common/test_env.h), so a program run by hand gets
  # them too.
  set(test_env
    QT_QPA_PLATFORM=offscreen
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # Filling every new block and holding 256 MiB of freed ones cost the GUI
    # tests, which allocate millions of small blocks, a third of their time;
    # use after free is still caught within the last 16 MiB freed. Recording
    # 30 frames of every allocation and release cost them a sixth more: a
    # report names the 5 innermost frames where a block was made and freed.
    ASAN_OPTIONS=max_malloc_fill_size=0:quarantine_size_mb=16:malloc_context_size=5)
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
  # The test command only compiles the benchmarks (bench.sh builds and runs
  # them optimised): they take the test programs' flags there.
  target_compile_options(${name} PRIVATE ${ZELVARO_TEST_PROGRAM_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  # The tests' shared helpers (a keyring that holds nothing, the families'
  # captures) serve the benchmarks too, beside their own (bench/common).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
endfunction()

# Placeholder firmware images in a library's resources.
include(ZelvaroFirmware)
# Unity batches and moc steps, settled once every target exists.
include(ZelvaroUnity)
