# Big-endian Linux on s390x with Debian's g++-s390x-linux-gnu; qemu-s390x
# runs the result.
set(cross_system Linux)
set(cross_processor s390x)
set(cross_triple s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
