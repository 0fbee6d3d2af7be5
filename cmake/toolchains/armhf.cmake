# 32-bit Arm Linux, hard-float ARMv7, with Debian's g++-arm-linux-gnueabihf;
# qemu-arm runs the result. The processor is what uname -m says on such a
# machine, as a native build there would name it.
set(cross_system Linux)
set(cross_processor armv7l)
set(cross_triple arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
