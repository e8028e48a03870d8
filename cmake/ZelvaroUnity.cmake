# Unity batches and moc steps of every target, settled once all targets exist
# (zelvaro_finish_targets(), called at the end of the top-level CMakeLists.txt).
#
# The batches are written here rather than by CMake: CMake 3.25 writes each
# source's absolute path into its batch files, so a clone in another folder
# finds nothing in the compiler cache (a batch using a precompiled header is
# looked up by the batch's own text). These batches include their sources by
# paths relative to the batch, the same in every clone; the precompiled
# headers' inputs hold no paths at all.
#
# A target whose files declare no Q_OBJECT, Q_GADGET or Q_NAMESPACE gets no
# moc step: on most targets it found nothing and still cost a second or two
# and a compiler run. Adding the first such class to one of them needs a new
# configure (cmake -S . -B <build>), as adding a file does.

set(ZELVARO_MOC_MARKERS "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA")

# moc is run through a small script that drops the compiler's own include
# folders from its include path (cmake/moc_without_compiler_headers.sh.in).
function(zelvaro_write_moc_wrapper out)
  get_target_property(moc Qt5::moc IMPORTED_LOCATION)
  set(ZELVARO_MOC_PATH ${moc})
  set(ZELVARO_MOC_SKIPPED_CASES "")
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND ZELVARO_MOC_SKIPPED_CASES "    '-I${dir}') ;;\n")
  endforeach()
  set(wrapper ${CMAKE_BINARY_DIR}/moc_without_compiler_headers.sh)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/moc_without_compiler_headers.sh.in ${wrapper} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(${out} ${wrapper} PARENT_SCOPE)
endfunction()

# Every target defined in dir and the folders below it.
function(zelvaro_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zelvaro_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The target's sources as absolute paths, in the target's order.
function(zelvaro_target_source_paths target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(paths)
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${src})
      if(EXISTS ${source_dir}/${src})
        set(src ${source_dir}/${src})
      else()
        set(src ${binary_dir}/${src})
      endif()
    endif()
    list(APPEND paths ${src})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# AUTOMOC off when none of the files moc would look at declares a meta-object:
# the listed files and the header beside each source.
function(zelvaro_automoc_if_needed target paths)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  set(candidates)
  foreach(path IN LISTS paths)
    list(APPEND candidates ${path})
    if(path MATCHES "\\.(cpp|cc|cxx)$")
      string(REGEX REPLACE "\\.[a-z]+$" ".h" header ${path})
      list(APPEND candidates ${header})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES candidates)
  foreach(path IN LISTS candidates)
    if(EXISTS ${path} AND NOT IS_DIRECTORY ${path} AND path MATCHES "\\.(cpp|cc|cxx|h|hpp)$")
      file(STRINGS ${path} hits REGEX "${ZELVARO_MOC_MARKERS}")
      if(hits)
        return()
      endif()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# Replaces CMake's unity batches of target by batches that include the
# sources by relative paths; the moc output, when there is any, is compiled
# in the last batch, where it shares the parsed Qt and class headers.
function(zelvaro_relative_unity target paths)
  get_target_property(batch_size ${target} UNITY_BUILD_BATCH_SIZE)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(batch_dir ${binary_dir}/${target}_unity)
  set(members)
  foreach(path IN LISTS paths)
    if(NOT path MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(header_only ${path} TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
    # A source another target of the folder already batched is marked
    # header-only by that; it is still a member here.
    get_property(batched GLOBAL PROPERTY ZELVARO_UNITY_MEMBERS)
    if(skip OR (header_only AND NOT path IN_LIST batched))
      continue()
    endif()
    list(APPEND members ${path})
  endforeach()
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    set(mocs ${binary_dir}/${target}_autogen/mocs_compilation.cpp)
    set_source_files_properties(${mocs} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    list(APPEND members ${mocs})
  endif()
  if(NOT members)
    return()
  endif()
  list(LENGTH members count)
  # 0 (the project's default) or no size: the whole target is one batch.
  if(NOT batch_size)
    set(batch_size ${count})
  endif()
  set(batches)
  set(index 0)
  set(content "")
  set(in_batch 0)
  foreach(path IN LISTS members)
    file(RELATIVE_PATH rel ${batch_dir} ${path})
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL batch_size)
      set(batch ${batch_dir}/unity_${index}.cpp)
      file(CONFIGURE OUTPUT ${batch} CONTENT "// Generated: a unity batch of ${target}.\n${content}" @ONLY)
      list(APPEND batches ${batch})
      math(EXPR index "${index} + 1")
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    set(batch ${batch_dir}/unity_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "// Generated: a unity batch of ${target}.\n${content}" @ONLY)
    list(APPEND batches ${batch})
  endif()
  # The sources stay listed (editors, globs) but are compiled only through
  # the batches.
  foreach(path IN LISTS members)
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZELVARO_UNITY_MEMBERS ${members})
  target_sources(${target} PRIVATE ${batches})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endfunction()

function(zelvaro_finish_targets)
  zelvaro_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(moc_wrapper "")
  if(TARGET Qt5::moc)
    zelvaro_write_moc_wrapper(moc_wrapper)
  endif()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    zelvaro_target_source_paths(${target} paths)
    zelvaro_automoc_if_needed(${target} "${paths}")
    # Read only by the targets that keep their moc step.
    if(moc_wrapper)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${moc_wrapper})
    endif()
    get_target_property(unity ${target} UNITY_BUILD)
    if(unity)
      zelvaro_relative_unity(${target} "${paths}")
    endif()
  endforeach()
endfunction()
