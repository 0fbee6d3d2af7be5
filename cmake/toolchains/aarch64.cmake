# 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu; qemu-aarch64 runs
# the result.
set(cross_system Linux)
set(cross_processor aarch64)
set(cross_triple aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
