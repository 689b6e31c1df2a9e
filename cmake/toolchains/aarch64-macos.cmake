# Cross-builds for macOS on Apple silicon with zig (ZigMacos.cmake): the
# programs compile and link, and are not run.
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(BINLIST_ZIG_TARGET aarch64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/ZigMacos.cmake)
