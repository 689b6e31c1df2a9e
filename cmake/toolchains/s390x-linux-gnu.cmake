# Cross-builds for s390x Linux, a big-endian host (Debian's
# g++-s390x-linux-gnu), run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(BINLIST_CROSS_TRIPLE s390x-linux-gnu)
set(BINLIST_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
