# The part the macOS toolchain files share: zig's C++ compiler, which
# brings macOS's C and C++ headers and the stubs of its libraries, for
# BINLIST_ZIG_TARGET (cmake/zig/ runs it with its caches in the build
# tree). Debian has no macOS SDK: with zig the programs compile and link
# here, but cannot be run.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig/c++)
set(CMAKE_CXX_COMPILER_TARGET ${BINLIST_ZIG_TARGET})
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/zig/ar CACHE FILEPATH "zig's archiver")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/zig/ranlib CACHE FILEPATH "zig's ranlib")
# CMake asks for it on macOS; nothing here is a shared library, so the
# programs never need it, but LLVM's (Debian's llvm-14) is the same tool.
find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool llvm-install-name-tool-14
             HINTS /usr/lib/llvm-14/bin REQUIRED)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
