# binlist_host_sources(<var> <binlist source> [CONFIGURE_DEPENDS]): sets
# <var> to the files that the programs for the build machine are built
# from, leaving out links that lead nowhere (an editor's lock): the
# top-level CMakeLists.txt and the files at the top of cmake/, which every
# build reads, and the code. That build takes no toolchain file and
# installs nothing, so cmake/toolchains/ and cmake/packaging/ are not
# among them.
function(binlist_host_sources var source)
  file(GLOB top ${ARGN} "${source}/CMakeLists.txt" "${source}/cmake/*.cmake" "${source}/cmake/*.c")
  file(GLOB_RECURSE code ${ARGN} "${source}/core/*" "${source}/host/*"
       "${source}/exeimage/*" "${source}/programs/*" "${source}/embedtool/*")
  set(files "")
  foreach(file IN LISTS top code)
    if(EXISTS "${file}")
      list(APPEND files "${file}")
    endif()
  endforeach()
  set(${var} "${files}" PARENT_SCOPE)
endfunction()
