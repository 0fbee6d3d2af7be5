# Read after CMake's own rules for clang on macOS, to drop the linker
# options that zig's linker refuses: -v, and -pie and -no_pie, where every
# executable it links is position-independent anyway.
set(CMAKE_CXX_VERBOSE_FLAG "-v")
set(CMAKE_CXX_LINK_OPTIONS_PIE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
set(CMAKE_CXX_LINK_OPTIONS_NO_PIE "")
