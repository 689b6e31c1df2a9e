# The part the macOS toolchain files share: zig's C++ compiler, which
# brings macOS's C and C++ headers and the stubs of its libraries, for
# BINLIST_ZIG_TARGET (zig/ runs it with its caches in the build
# tree). Debian has no macOS SDK: with zig the programs compile and link
# here, but cannot be run.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig/c++)
set(CMAKE_CXX_COMPILER_TARGET ${BINLIST_ZIG_TARGET})
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/zig/ar CACHE FILEPATH "zig's archiver")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/zig/ranlib CACHE FILEPATH "zig's ranlib")
# CMake asks for it on macOS; nothing here is a shared library, so the
# programs never need it, but LLVM's is the same tool. Debian's llvm puts
# it only beside the llvm-objdump whose link is on the PATH, in the
# directory of that LLVM's version.
find_program(BINLIST_LLVM_OBJDUMP llvm-objdump REQUIRED)
file(REAL_PATH "${BINLIST_LLVM_OBJDUMP}" objdump)
get_filename_component(llvm_bin "${objdump}" DIRECTORY)
find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool HINTS "${llvm_bin}" REQUIRED)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
