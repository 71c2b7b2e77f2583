# Cross build for 64-bit ARM Linux (Debian's g++-aarch64-linux-gnu), run
# under qemu-aarch64-static.
set(cross_processor aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
