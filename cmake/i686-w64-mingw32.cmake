# Cross build for 32-bit Windows with mingw-w64, run under wine.
#
# The posix-thread variant of the compiler: GoogleTest needs std::mutex,
# which the win32-thread variant lacks. Programs built here run through
# CMAKE_CROSSCOMPILING_EMULATOR: wine with a prefix of the build's own and
# its debug output off.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(WINE_PREFIX "${CMAKE_BINARY_DIR}/wine/prefix" CACHE PATH "The wine prefix the programs of this build run in")
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all wine)

# Every executable is static: wine finds none of the compiler's runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
