# Shared part of the MinGW-w64 toolchain files: cross-compiles for Windows with Debian's
# mingw-w64 packages and runs what it builds (tests, sfhost) under Wine.
#
# The including file sets AEROLOADS_MINGW_TRIPLET (i686-w64-mingw32 or x86_64-w64-mingw32) and
# CMAKE_SYSTEM_PROCESSOR before including this one.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: GoogleTest needs std::mutex, which GCC 12's win32 model lacks. Its
# libwinpthread is linked in statically like the rest of the runtime.
set(CMAKE_C_COMPILER ${AEROLOADS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AEROLOADS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${AEROLOADS_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${AEROLOADS_MINGW_TRIPLET}-objdump CACHE FILEPATH "objdump for the target")

set(CMAKE_FIND_ROOT_PATH /usr/${AEROLOADS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime is linked statically into every DLL and program: no libgcc, libstdc++ or
# libwinpthread DLLs to ship beside the plug-ins (-static also takes libwinpthread's archive).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Programs built here run under Wine: tests through ctest, sfhost in the cross-platform check.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)

# Set-up that needs the project: GoogleTest from source, the header-only libraries, the Wine
# server around the test run and the DLL table check.
set(CMAKE_PROJECT_aeroloads_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/windows-project.cmake)
