# Builds RAWARRAY, IMGARRAY and binlist-embed for the build machine, for
# binlist_embed in a cross-compiled build, quiet when it succeeds:
#   cmake -DSOURCE=<binlist source> -DBUILD=<build directory> -DBINDIR=<directory>
#         -DGENERATOR=<generator> -DMAKE_PROGRAM=<program> -DCXX=<C++ compiler>
#         -DSTAMP=<file> [-DDEPFILE=<file>] -P BinlistHostPrograms.cmake
# The programs go to BINDIR. The build is a Release build of its own,
# configured afresh each time, so that a compiler given anew is taken with
# every other setting; the target's compiler, flags, search paths and
# toolchain file in the environment stay out of it. STAMP is touched when
# the programs are built, and DEPFILE, where given, names the sources they
# were built from, for the build to run this again when one changes, comes
# or goes.
cmake_minimum_required(VERSION 3.25)

foreach(variable CMAKE_TOOLCHAIN_FILE CMAKE_GENERATOR CMAKE_GENERATOR_PLATFORM
                 CMAKE_GENERATOR_TOOLSET CMAKE_BUILD_TYPE CXX CXXFLAGS CPPFLAGS LDFLAGS
                 CPATH C_INCLUDE_PATH CPLUS_INCLUDE_PATH LIBRARY_PATH GCC_EXEC_PREFIX
                 COMPILER_PATH)
  unset(ENV{${variable}})
endforeach()

# run <what> <command>...: runs a command, stopping with its output when
# it fails.
function(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE console ERROR_VARIABLE console
                  RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(NOTICE "binlist_embed: ${what} the programs for this machine failed "
                   "(${status}):\n${console}")
    message(FATAL_ERROR "binlist_embed: the programs for this machine were not built")
  endif()
endfunction()

# Linked statically where this compiler can (they start faster); some
# systems ship no static C or C++ library.
file(WRITE "${BUILD}/static.cpp" "int main() {}\n")
execute_process(COMMAND "${CXX}" -static -o "${BUILD}/static" "${BUILD}/static.cpp"
                RESULT_VARIABLE static OUTPUT_QUIET ERROR_QUIET)
set(link "")
if(static STREQUAL "0")
  set(link -static)
endif()
run("configuring" "${CMAKE_COMMAND}" --fresh -S "${SOURCE}" -B "${BUILD}" -G "${GENERATOR}"
    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}"
    "-DCMAKE_EXE_LINKER_FLAGS=${link}"
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${BINDIR}"
    "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE=${BINDIR}" -DBUILD_TESTING=OFF -DBINLIST_INSTALL=OFF)
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
# Where the count cannot be told (no /proc, say), one job: an empty count
# would leave --parallel without its number and take the next word.
if(NOT cores MATCHES "^[1-9][0-9]*$")
  set(cores 1)
endif()
run("building" "${CMAKE_COMMAND}" --build "${BUILD}" --config Release --parallel ${cores}
    --target RAWARRAY IMGARRAY binlist-embed)

if(DEPFILE)
  include("${CMAKE_CURRENT_LIST_DIR}/BinlistHostSources.cmake")
  binlist_host_sources(files "${SOURCE}")
  # Each path of the file, its target as well as what it depends on, with
  # the characters that a dependency file gives a meaning escaped.
  set(depends "")
  foreach(file IN LISTS STAMP files)
    string(REPLACE "$" "$$" file "${file}")
    string(REGEX REPLACE "([ #])" "\\\\\\1" file "${file}")
    if(depends STREQUAL "")
      set(depends "${file}:")
    else()
      string(APPEND depends " \\\n  ${file}")
    endif()
  endforeach()
  file(WRITE "${DEPFILE}" "${depends}\n")
endif()
file(TOUCH "${STAMP}")
