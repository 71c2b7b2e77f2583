# A cross build for Linux on another processor with Debian's cross compiler
# for it, run under qemu-user; a tool chain file sets cross_processor (the
# processor's name in the compiler's triple, CMake's and qemu's) and
# includes this. The programs are static, so qemu needs no sysroot to run
# them; the sysroot is where the compiler finds the target's C library and
# GoogleTest's build finds nothing of the host's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_processor})

set(CMAKE_C_COMPILER ${cross_processor}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${cross_processor}-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${cross_processor}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# By its full path: the black-box tests start it with execve.
find_program(TASKIO_QEMU qemu-${cross_processor}-static NO_CMAKE_FIND_ROOT_PATH)
if(TASKIO_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TASKIO_QEMU})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${cross_processor}-static)
endif()

# Every executable is static: the tests run under qemu without the target's
# shared libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
