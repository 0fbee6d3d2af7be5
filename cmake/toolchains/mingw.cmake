# Windows x86-64 with Debian's g++-mingw-w64-x86-64; wine64 runs the result.
set(cross_system Windows)
set(cross_processor x86_64)
set(cross_triple x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_RC_COMPILER ${cross_triple}-windres)
