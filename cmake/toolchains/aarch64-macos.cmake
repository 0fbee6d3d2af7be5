# macOS on Apple silicon with zig; the result is only built here, never run.
set(macos_processor arm64)
set(zig_target aarch64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
