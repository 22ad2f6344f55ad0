# add_block(NAME SOURCES src... [LIBRARIES lib...] [DEFINITIONS def...])
#
# Builds one plug-in: a shared library named exactly NAME (no "lib" prefix) in the build's
# plugins/ directory, made of the block's sources, the block skeleton and the common routines.
# Only mexFunction is exported; the plug-in imports our libmx and libmex (and whatever LIBRARIES
# names) and nothing else.
set(AEROLOADS_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/plugin-exports.map)
set(AEROLOADS_EXPORTS_DEF ${CMAKE_CURRENT_LIST_DIR}/plugin-exports.def)

function(add_block name)
  cmake_parse_arguments(BLOCK "" "" "SOURCES;LIBRARIES;DEFINITIONS" ${ARGN})
  add_library(${name} MODULE ${BLOCK_SOURCES})
  target_link_libraries(${name} PRIVATE aeroloads_block_runtime aeroloads_common mx mex
                                        ${BLOCK_LIBRARIES})
  target_compile_definitions(${name} PRIVATE AEROLOADS_SFUNCTION_NAME="${name}"
                                             ${BLOCK_DEFINITIONS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${AEROLOADS_PLUGIN_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_sources(${name} PRIVATE ${AEROLOADS_EXPORTS_DEF})
    target_link_options(${name} PRIVATE -static-libgcc -static-libstdc++ -Wl,--gc-sections)
  else()
    target_link_options(${name} PRIVATE -Wl,--version-script=${AEROLOADS_EXPORTS_MAP}
                        -Wl,--no-undefined -Wl,--as-needed -Wl,--gc-sections)
    # The plug-in finds our libmx and libmex in the build's lib/ directory.
    set_target_properties(${name} PROPERTIES BUILD_RPATH "\$ORIGIN/../lib")
  endif()
  set_property(GLOBAL APPEND PROPERTY AEROLOADS_BLOCKS ${name})
endfunction()
