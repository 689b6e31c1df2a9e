# binlist_host_sources(<var> <binlist source> [CONFIGURE_DEPENDS]): sets
# <var> to the files that the programs for the build machine are built
# from, leaving out links that lead nowhere (an editor's lock).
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
