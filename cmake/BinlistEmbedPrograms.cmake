# The programs that binlist_embed runs at build time: found in an
# installed binlist, taken from the build that binlist is part of, or
# built once more for the build machine in a cross build.
include_guard(GLOBAL)
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

# The programs built for the build machine, for a build that is
# cross-compiled with binlist in it: the build's own programs run only on
# its target. They are built with the build, once, and again when a
# source of binlist's changes (BinlistHostPrograms.cmake); the directory
# they are in is kept in the global property BINLIST_EMBED_HOST_BUILD.
function(_binlist_embed_host_build exe)
  get_property(made GLOBAL PROPERTY BINLIST_EMBED_HOST_BUILD SET)
  if(made)
    return()
  endif()
  find_program(BINLIST_HOST_CXX_COMPILER NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH
               DOC "C++ compiler of the build machine, for the programs binlist_embed runs")
  if(NOT BINLIST_HOST_CXX_COMPILER)
    message(FATAL_ERROR
      "binlist_embed: this build is cross-compiled, so the programs it builds cannot run "
      "on this machine, and no C++ compiler for this machine was found (c++, g++ or "
      "clang++) to build them for it. Set BINLIST_HOST_CXX_COMPILER to one, or "
      "BINLIST_HOST_BINDIR to the directory of an installed binlist's programs.")
  endif()
  set(compiler "${BINLIST_HOST_CXX_COMPILER}")
  if(NOT IS_ABSOLUTE "${compiler}")
    # A name on PATH: the variable searched into must be unset, or no
    # search is made.
    unset(found)
    find_program(found NAMES "${compiler}" NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
    set(compiler "${found}")
  endif()
  if(NOT compiler OR NOT EXISTS "${compiler}" OR IS_DIRECTORY "${compiler}")
    message(FATAL_ERROR "binlist_embed: BINLIST_HOST_CXX_COMPILER names no compiler: "
                        "${BINLIST_HOST_CXX_COMPILER}")
  endif()
  get_filename_component(source "${CMAKE_CURRENT_FUNCTION_LIST_DIR}" DIRECTORY)
  set(prefix "${CMAKE_BINARY_DIR}/binlist_host")
  set(bindir "${prefix}/bin")
  # One configuration, whatever the build's generator has; the command is
  # the same in every configuration, so switching builds nothing.
  set(generator "${CMAKE_GENERATOR}")
  if(generator STREQUAL "Ninja Multi-Config")
    set(generator Ninja)
  endif()
  # The stamp is new after every run, and the programs only when they were
  # linked again. What binlist's sources are is seen anew: with Ninja, from
  # a dependency file the run writes as it finds them; elsewhere, from the
  # directories, which the build looks at again before it starts (a file
  # that comes or goes configures the project again).
  set(programs "${bindir}/RAWARRAY${exe}" "${bindir}/IMGARRAY${exe}" "${bindir}/binlist-embed${exe}")
  set(stamp "${prefix}/programs.stamp")
  set(depfile "")
  set(depfile_option "")
  set(depends "")
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(depfile "${stamp}.d")
    set(depfile_option DEPFILE "${depfile}")
  else()
    include("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BinlistHostSources.cmake")
    binlist_host_sources(depends "${source}" CONFIGURE_DEPENDS)
  endif()
  add_custom_command(OUTPUT "${stamp}"
                     BYPRODUCTS ${programs}
                     COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${source}" "-DBUILD=${prefix}/build"
                             "-DBINDIR=${bindir}" "-DGENERATOR=${generator}"
                             "-DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}" "-DCXX=${compiler}"
                             "-DSTAMP=${stamp}" "-DDEPFILE=${depfile}"
                             -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BinlistHostPrograms.cmake"
                     DEPENDS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BinlistHostPrograms.cmake" ${depends}
                     ${depfile_option}
                     COMMENT "Building RAWARRAY and IMGARRAY for this machine"
                     VERBATIM)
  add_custom_target(binlist_host_programs DEPENDS "${stamp}")
  set_property(GLOBAL PROPERTY BINLIST_EMBED_HOST_BUILD "${bindir}")
endfunction()

# _binlist_embed_program(<var> <program>): sets <var> to the path (or the
# generator expression) of <program> to run at build time, and
# <var>_DEPENDS to what a listing made with it depends on.
function(_binlist_embed_program var program)
  set(exe "")
  if(CMAKE_HOST_WIN32)
    set(exe .exe)
  endif()
  if(BINLIST_HOST_BINDIR)
    set(path "${BINLIST_HOST_BINDIR}/${program}${exe}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "binlist_embed: BINLIST_HOST_BINDIR holds no ${program}: ${path}")
    endif()
    set(${var} "${path}" PARENT_SCOPE)
    set(${var}_DEPENDS "${path}" PARENT_SCOPE)
    return()
  endif()
  # Where binlist is part of a build for a target its programs do not run
  # on, it defines none of them for it: the build machine's are built.
  get_property(host_only GLOBAL PROPERTY BINLIST_EMBED_HOST_ONLY)
  if(NOT host_only)
    if(NOT TARGET binlist::${program})
      # Imported targets are seen only below the directory that imports them.
      message(FATAL_ERROR "binlist_embed: binlist::${program} is not known here: call "
                          "find_package(binlist) in this directory or one above it")
    endif()
    get_target_property(imported binlist::${program} IMPORTED)
    if(imported OR NOT CMAKE_CROSSCOMPILING)
      get_target_property(aliased binlist::${program} ALIASED_TARGET)
      if(aliased)
        set(program ${aliased})
      else()
        set(program binlist::${program})
      endif()
      set(${var} "$<TARGET_FILE:${program}>" PARENT_SCOPE)
      set(${var}_DEPENDS ${program} PARENT_SCOPE)
      return()
    endif()
  endif()
  _binlist_embed_host_build("${exe}")
  get_property(bindir GLOBAL PROPERTY BINLIST_EMBED_HOST_BUILD)
  set(${var} "${bindir}/${program}${exe}" PARENT_SCOPE)
  set(${var}_DEPENDS "${bindir}/${program}${exe}" binlist_host_programs PARENT_SCOPE)
endfunction()

# _binlist_embed_tool(<var>): sets <var> to the path (or the generator
# expression) of binlist-embed to run at build time, <var>_DEPENDS to
# what its outputs depend on; or <var> to nothing and <var>_WHY to why
# there is none: an installed binlist, or a directory of programs, that
# has no binlist-embed.
function(_binlist_embed_tool var)
  set(exe "")
  if(CMAKE_HOST_WIN32)
    set(exe .exe)
  endif()
  set(${var} "" PARENT_SCOPE)
  if(BINLIST_HOST_BINDIR)
    set(path "${BINLIST_HOST_BINDIR}/binlist-embed${exe}")
    if(NOT EXISTS "${path}")
      set(${var}_WHY "BINLIST_HOST_BINDIR holds no binlist-embed" PARENT_SCOPE)
      return()
    endif()
    set(${var} "${path}" PARENT_SCOPE)
    set(${var}_DEPENDS "${path}" PARENT_SCOPE)
    return()
  endif()
  get_property(host_only GLOBAL PROPERTY BINLIST_EMBED_HOST_ONLY)
  set(imported FALSE)
  if(TARGET binlist::binlist-embed)
    get_target_property(imported binlist::binlist-embed IMPORTED)
  elseif(TARGET binlist::RAWARRAY)
    get_target_property(imported binlist::RAWARRAY IMPORTED)
    if(imported)
      set(${var}_WHY "the installed binlist has no binlist-embed" PARENT_SCOPE)
      return()
    endif()
  endif()
  if(NOT host_only AND TARGET binlist::binlist-embed AND (imported OR NOT CMAKE_CROSSCOMPILING))
    get_target_property(aliased binlist::binlist-embed ALIASED_TARGET)
    if(NOT aliased)
      set(aliased binlist::binlist-embed)
    endif()
    set(${var} "$<TARGET_FILE:${aliased}>" PARENT_SCOPE)
    set(${var}_DEPENDS ${aliased} PARENT_SCOPE)
    return()
  endif()
  # Built with the build, for a target the programs do not run on: the
  # build for this machine makes it with the others.
  _binlist_embed_host_build("${exe}")
  get_property(bindir GLOBAL PROPERTY BINLIST_EMBED_HOST_BUILD)
  set(${var} "${bindir}/binlist-embed${exe}" PARENT_SCOPE)
  set(${var}_DEPENDS "${bindir}/binlist-embed${exe}" binlist_host_programs PARENT_SCOPE)
endfunction()

cmake_policy(POP)
