# 32-bit x86 Linux with Debian's g++-i686-linux-gnu; an x86-64 kernel runs the
# result directly.
set(cross_system Linux)
set(cross_processor i686)
set(cross_triple i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
