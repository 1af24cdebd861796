# wadro.exe and kadrix.exe for 64-bit Windows, cross-compiled with mingw-w64.
# In a build directory of its own:
#
#   cmake -S . -B build-windows --toolchain cmake/toolchains/mingw64.cmake
#
# The build itself is cmake/windows.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(WADRO_TARGET mingw64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLET}-g++ ${MINGW_TRIPLET}-g++-win32 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs must carry their C++ and C runtimes: Wine and a bare Windows
# have no mingw DLLs to load.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
