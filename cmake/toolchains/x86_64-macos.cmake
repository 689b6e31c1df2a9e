# Cross-builds for macOS on x86-64 with zig (ZigMacos.cmake): the programs
# compile and link, and are not run.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BINLIST_ZIG_TARGET x86_64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/ZigMacos.cmake)
