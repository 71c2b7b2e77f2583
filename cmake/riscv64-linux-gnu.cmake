# Cross build for 64-bit RISC-V Linux (Debian's g++-riscv64-linux-gnu), run
# under qemu-riscv64-static.
set(cross_processor riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
