# Set-up of the Windows cross build that needs the project (read right after project()).
#
# - GoogleTest is built from Debian's source package: Debian's libgtest-dev is for the build
#   machine only.
# - nlohmann-json and CLI11 are header-only: their Debian headers are used through a directory
#   of links, so that no other header of the build machine's /usr/include is seen.
# - Tests run under Wine in a prefix of their own in the temporary directory; ctest starts one
#   persistent Wine server before the tests and stops it after.
# - The DLL table check is added once every plug-in is known.

set(_packages ${CMAKE_BINARY_DIR}/windows-packages)
set(_headers ${_packages}/include)
file(MAKE_DIRECTORY ${_headers})

# A header-only Debian library as an imported target found through find_package(NAME CONFIG).
function(_aeroloads_header_package package target header_dir debian_package)
  if(NOT EXISTS /usr/include/${header_dir})
    message(FATAL_ERROR "The Windows build needs /usr/include/${header_dir}: "
                        "apt-get install ${debian_package}")
  endif()
  file(CREATE_LINK /usr/include/${header_dir} ${_headers}/${header_dir} SYMBOLIC)
  file(WRITE ${_packages}/${package}/${package}Config.cmake
       "if(NOT TARGET ${target})\n"
       "  add_library(${target} INTERFACE IMPORTED)\n"
       "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_headers})\n"
       "endif()\n")
  # Any version is accepted: the headers are the build machine's, as in the Linux build.
  file(WRITE ${_packages}/${package}/${package}ConfigVersion.cmake
       "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
  set(${package}_DIR ${_packages}/${package} CACHE PATH "" FORCE)
endfunction()
_aeroloads_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann nlohmann-json3-dev)
_aeroloads_header_package(CLI11 CLI11::CLI11 CLI libcli11-dev)

# Programs of this build (tests, build-time tools) run under Wine in one prefix per build
# directory, kept in the temporary directory.
if(DEFINED ENV{TMPDIR})
  set(_tmp $ENV{TMPDIR})
else()
  set(_tmp /tmp)
endif()
string(MD5 _build_hash ${CMAKE_BINARY_DIR})
string(SUBSTRING ${_build_hash} 0 12 _build_hash)
set(AEROLOADS_WINEPREFIX ${_tmp}/aeroloads-wine-${_build_hash})
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${AEROLOADS_WINEPREFIX})

# AEROLOADS_TESTS is declared after this file is read; it defaults to ON.
if(NOT DEFINED AEROLOADS_TESTS OR AEROLOADS_TESTS)
  set(_googletest /usr/src/googletest)
  if(NOT EXISTS ${_googletest}/CMakeLists.txt)
    message(FATAL_ERROR "The Windows tests need GoogleTest's sources in ${_googletest}: "
                        "apt-get install googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${_googletest} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # find_package(GTest) then finds the targets just made (GTest::gtest, GTest::gtest_main, ...).
  file(WRITE ${_packages}/GTest/GTestConfig.cmake "# GTest:: targets come from ${_googletest}\n")
  set(GTest_DIR ${_packages}/GTest CACHE PATH "" FORCE)

  # The Wine server starts when ctest reads the test list (before GoogleTest lists the tests
  # of each program under Wine) and stops after the last test.
  set(_session ${CMAKE_CURRENT_LIST_DIR}/wine-session)
  file(WRITE ${CMAKE_BINARY_DIR}/wine-session-start.cmake
       "execute_process(COMMAND ${_session} start ${AEROLOADS_WINEPREFIX} RESULT_VARIABLE s)\n"
       "if(NOT s EQUAL 0)\n"
       "  message(FATAL_ERROR \"The Wine server for the tests did not start\")\n"
       "endif()\n")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_BINARY_DIR}/wine-session-start.cmake)
  file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
       "set(CTEST_CUSTOM_POST_TEST \"${_session} stop ${AEROLOADS_WINEPREFIX}\")\n")

  include(${CMAKE_CURRENT_LIST_DIR}/dll-tables.cmake)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL aeroloads_add_dll_table_tests)
endif()
