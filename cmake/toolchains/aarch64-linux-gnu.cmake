# Cross-builds for aarch64 Linux (Debian's g++-aarch64-linux-gnu), run
# under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BINLIST_CROSS_TRIPLE aarch64-linux-gnu)
set(BINLIST_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
