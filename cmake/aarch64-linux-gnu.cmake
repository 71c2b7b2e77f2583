# Cross build for 64-bit ARM Linux with Debian's cross compiler, run under
# qemu-user. The programs are static, so qemu needs no sysroot to run them;
# the sysroot is where the compiler finds the target's C library and
# GoogleTest's build finds nothing of the host's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# By its full path: the black-box tests start it with execve.
find_program(TASKIO_QEMU_AARCH64 qemu-aarch64-static NO_CMAKE_FIND_ROOT_PATH)
if(TASKIO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TASKIO_QEMU_AARCH64})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
endif()

# Every executable is static: the tests run under qemu without the target's
# shared libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
