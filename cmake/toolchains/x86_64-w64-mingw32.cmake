# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the -posix
# thread model, which GoogleTest needs), linked statically so that the
# programs need only KERNEL32 and msvcrt; the programs and tests run under
# wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# wine keeps its state in the build directory, never in ~/.wine. Its
# 64-bit loader is linked at 0x7d000000, and the kernel starts the heap at
# a random point of the next 1 GiB: about one start in several thousand
# the heap covers 0x7ffe0000, where wine must map the shared user data,
# and the process ends with status 1 before the program runs. setarch -R
# starts the heap right after the loader on every run.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all
    setarch -R wine)
