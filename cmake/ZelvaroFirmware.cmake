# Placeholder firmware images compiled into a library's Qt resources.
#
#   zelvaro_placeholder_firmware(<target> NAME <resource name> PREFIX <resource folder>
#                                IMAGE <image file> VERSION_FILE <text file> VERSION <0..15> SIZE <bytes>)
#
# Writes at build time the image (marker, version byte, filler; see
# sources/hw/flash_update/placeholder_firmware.h) and the text file holding
# the version, and compiles them as ":<PREFIX>/<IMAGE>" and
# ":<PREFIX>/<VERSION_FILE>" into the target. The code that reads them calls
# Q_INIT_RESOURCE(<NAME>) first.
function(zelvaro_placeholder_firmware target)
  cmake_parse_arguments(ARG "" "NAME;PREFIX;IMAGE;VERSION_FILE;VERSION;SIZE" "" ${ARGN})
  if(NOT TARGET zelvaro_placeholder_firmware_tool)
    add_executable(zelvaro_placeholder_firmware_tool
      ${ZELVARO_SOURCE_ROOT}/hw/flash_update/tool/placeholder_firmware_tool.cpp)
    target_include_directories(zelvaro_placeholder_firmware_tool PRIVATE ${ZELVARO_SOURCE_ROOT})
    target_compile_options(zelvaro_placeholder_firmware_tool PRIVATE ${ZELVARO_WARNINGS})
    set_target_properties(zelvaro_placeholder_firmware_tool PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
  endif()

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME})
  set(image ${dir}/${ARG_IMAGE})
  set(version_file ${dir}/${ARG_VERSION_FILE})
  set(qrc ${dir}/${ARG_NAME}.qrc)
  set(generated ${dir}/qrc_${ARG_NAME}.cpp)

  file(GENERATE OUTPUT ${version_file} CONTENT "${ARG_VERSION}")
  file(GENERATE OUTPUT ${qrc} CONTENT
"<!DOCTYPE RCC><RCC version=\"1.0\">
<qresource prefix=\"${ARG_PREFIX}\">
  <file alias=\"${ARG_IMAGE}\">${image}</file>
  <file alias=\"${ARG_VERSION_FILE}\">${version_file}</file>
</qresource>
</RCC>
")
  add_custom_command(OUTPUT ${image}
    COMMAND zelvaro_placeholder_firmware_tool ${image} ${ARG_VERSION} ${ARG_SIZE}
    DEPENDS zelvaro_placeholder_firmware_tool
    COMMENT "Placeholder firmware ${ARG_PREFIX}/${ARG_IMAGE}")
  add_custom_command(OUTPUT ${generated}
    COMMAND Qt5::rcc --name ${ARG_NAME} --output ${generated} ${qrc}
    DEPENDS ${image} ${version_file} ${qrc}
    COMMENT "Resources ${ARG_NAME}")
  set_source_files_properties(${generated} PROPERTIES GENERATED TRUE SKIP_AUTOGEN ON
                              SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE ${generated})
endfunction()
