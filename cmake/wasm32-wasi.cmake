# WebAssembly modules for WASI preview 1, built with Debian's clang 14 and
# its wasm32 libraries (wasi-libc, libc++ and libc++abi, the compiler's
# builtins), run through cmake/wasi-run under node.
#
# CMake knows no WASI system: Platform/WASI.cmake beside this file says what
# little it needs. The modules carry no file name suffix.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi /usr/include/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# clang runs wasm-opt (Debian's binaryen) on every module it links with an
# optimisation level, when it finds one, and wasm-opt rewrites the code
# without its debug information: addr2line then names nothing. The link's
# own -O0 comes after the compile flags and keeps it from running, whatever
# is installed; the code is optimised by the compiler all the same.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-O0")

# By its full path: the black-box tests start it with execve.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wasi-run)

# GNU addr2line does not read a module: LLVM's does, inlined frames included.
find_program(CMAKE_ADDR2LINE NAMES llvm-addr2line-14 llvm-addr2line NO_CMAKE_FIND_ROOT_PATH)
