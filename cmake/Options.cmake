# Every option and setting of binlist's own build, in one place. Those of
# binlist_embed stand in its modules, as an installed package brings them
# without this file: BINLIST_HOST_BINDIR, BINLIST_EMBED_ROUTE and
# BINLIST_EMBED_LISTING in BinlistEmbed.cmake, BINLIST_HOST_CXX_COMPILER
# in BinlistEmbedPrograms.cmake.
option(BINLIST_WERROR "Treat compiler warnings as errors" OFF)
option(BINLIST_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(BINLIST_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(BINLIST_HARDENING "Build with the hardening flags Debian's dpkg-buildflags gives" OFF)
option(BINLIST_BENCH "Build the benchmarks of the listing writers" OFF)
option(BINLIST_POSIX_HOST "Build the programs with the POSIX host units of macOS and the BSDs, also on Linux" OFF)
option(BINLIST_INSTALL "Install the programs and the CMake package" ${PROJECT_IS_TOP_LEVEL})
# For measurements only: a build whose writers always use one row layout.
set(BINLIST_FIXED_ROW_LAYOUT "" CACHE STRING
    "Fix the row layout: scalar, sse2, ssse3, avx2 or avx512vbmi (measurements only)")
# CPPFLAGS of the environment, read at the first configure as CMake reads
# CXXFLAGS into CMAKE_CXX_FLAGS and LDFLAGS into CMAKE_EXE_LINKER_FLAGS
# (CMake itself does not read CPPFLAGS); -DBINLIST_CPPFLAGS changes it later.
set(BINLIST_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING
    "Preprocessor flags for every source (CPPFLAGS of the environment at the first configure)")
# The tests.
set(BINLIST_TEST_CC cc CACHE STRING "C compiler for the round-trip test")
set(BINLIST_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source for cross builds")
set(BINLIST_NATIVE_PROGRAMS "" CACHE PATH
    "Programs of a native build for a cross build's listings to be compared with")
set(BINLIST_FUZZ_SECONDS 30 CACHE STRING "How long each fuzz target runs as a test")
