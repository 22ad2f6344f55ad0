# `cmake --install build --prefix P` lays the host out for use outside this tree:
#
#   P/bin/sfhost                      the command-line tool
#   P/lib/libmx.so, libmex.so, ...    the matrix, MEX and interpolation libraries
#   P/lib/aeroloads/plugins/*.so      the plug-ins
#   P/include/aeroloads/*.h           the engine and run library interfaces
#   P/lib/libaeroloads_*.a            the engine, library-block and run libraries
#   P/lib/cmake/aeroloads/            the CMake package: find_package(aeroloads) gives the targets
#                                     aeroloads::run and aeroloads::engine and the variable
#                                     aeroloads_PLUGIN_DIR
#
# Everything finds what it loads by a path relative to itself, so the prefix can move. The
# `python` component (scripts/install-python) is the Python package, whole in one directory.
include(CMakePackageConfigHelpers)

set(AEROLOADS_INSTALL_PLUGIN_DIR lib/aeroloads/plugins)
set(AEROLOADS_INSTALL_INCLUDE_DIR include/aeroloads)
set(AEROLOADS_INSTALL_CMAKE_DIR lib/cmake/aeroloads)

# The libraries every plug-in and host imports.
install(TARGETS mx mex EXPORT aeroloadsTargets
  LIBRARY DESTINATION lib COMPONENT runtime
  RUNTIME DESTINATION bin COMPONENT runtime
  ARCHIVE DESTINATION lib COMPONENT development)
install(TARGETS mwdsp
  LIBRARY DESTINATION lib COMPONENT runtime
  RUNTIME DESTINATION bin COMPONENT runtime)

# A plug-in finds those in P/lib (two levels up) and, inside the Python package, in its lib/.
get_property(aeroloads_blocks GLOBAL PROPERTY AEROLOADS_BLOCKS)
set_target_properties(${aeroloads_blocks} PROPERTIES INSTALL_RPATH "\$ORIGIN/../..;\$ORIGIN/../lib")
install(TARGETS ${aeroloads_blocks}
  LIBRARY DESTINATION ${AEROLOADS_INSTALL_PLUGIN_DIR} COMPONENT runtime
  RUNTIME DESTINATION ${AEROLOADS_INSTALL_PLUGIN_DIR} COMPONENT runtime)

set_target_properties(sfhost PROPERTIES INSTALL_RPATH "\$ORIGIN/../lib")
target_compile_definitions(sfhost PRIVATE
  AEROLOADS_INSTALLED_PLUGIN_DIR_FROM_PROGRAM="../${AEROLOADS_INSTALL_PLUGIN_DIR}")
install(TARGETS sfhost RUNTIME DESTINATION bin COMPONENT runtime)

# The C++ interface: the engine, library-block and run libraries and their headers, with the host
# headers they include.
install(TARGETS aeroloads_engine aeroloads_library aeroloads_run EXPORT aeroloadsTargets
  ARCHIVE DESTINATION lib COMPONENT development)
if(AEROLOADS_HAVE_SUNDIALS)
  # The run library integrates continuous states with it.
  install(TARGETS aeroloads_integration EXPORT aeroloadsTargets
    ARCHIVE DESTINATION lib COMPONENT development)
endif()
file(GLOB aeroloads_api_headers
  ${PROJECT_SOURCE_DIR}/host/engine/*.h
  ${PROJECT_SOURCE_DIR}/host/library/*.h
  ${PROJECT_SOURCE_DIR}/host/run/*.h)
install(FILES ${aeroloads_api_headers}
  ${PROJECT_SOURCE_DIR}/host/include/mex.h
  ${PROJECT_SOURCE_DIR}/host/include/simstruct.h
  ${PROJECT_SOURCE_DIR}/host/include/block_description.h
  DESTINATION ${AEROLOADS_INSTALL_INCLUDE_DIR} COMPONENT development)

install(EXPORT aeroloadsTargets NAMESPACE aeroloads:: DESTINATION ${AEROLOADS_INSTALL_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/aeroloadsConfig.cmake.in
  ${CMAKE_BINARY_DIR}/aeroloadsConfig.cmake
  INSTALL_DESTINATION ${AEROLOADS_INSTALL_CMAKE_DIR}
  PATH_VARS AEROLOADS_INSTALL_PLUGIN_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/aeroloadsConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/aeroloadsConfig.cmake
  ${CMAKE_BINARY_DIR}/aeroloadsConfigVersion.cmake
  DESTINATION ${AEROLOADS_INSTALL_CMAKE_DIR} COMPONENT development)

# The example program built against an installation, as another project builds it. Not in a
# sanitizer build: the installed libraries would carry instrumentation that the other project,
# built without the sanitizers, cannot link.
if(AEROLOADS_TESTS AND NOT WIN32 AND NOT AEROLOADS_SANITIZE)
  add_test(NAME installed_package_example
    COMMAND ${CMAKE_COMMAND} -DWORK=${CMAKE_BINARY_DIR}/tests/example -DBUILD=${CMAKE_BINARY_DIR}
            -DSOURCE=${PROJECT_SOURCE_DIR}
            -P ${PROJECT_SOURCE_DIR}/examples/run_nominal/test_example.cmake)
  set_tests_properties(installed_package_example PROPERTIES ENVIRONMENT "AEROLOADS_PLUGIN_PATH=")
endif()
