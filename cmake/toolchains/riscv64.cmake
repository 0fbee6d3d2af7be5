# 64-bit RISC-V Linux with Debian's g++-riscv64-linux-gnu; qemu-riscv64 runs
# the result.
set(cross_system Linux)
set(cross_processor riscv64)
set(cross_triple riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
