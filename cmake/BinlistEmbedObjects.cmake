# The object route in the build: the probe compiled with the target's
# flags, and the runs of binlist-embed that write a target's objects and
# headers.
include_guard(GLOBAL)
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

# _binlist_embed_tool_options(<var> <keyword>...): appends to <var> the
# options of binlist-embed that the caller's parsed arguments (arg_*)
# ask for: --<keyword> for each <keyword> that is set, and --align with
# ALIGN's value where it is given.
macro(_binlist_embed_tool_options var)
  foreach(_binlist_keyword ${ARGN})
    if(arg_${_binlist_keyword})
      string(TOLOWER "--${_binlist_keyword}" _binlist_option)
      list(APPEND ${var} ${_binlist_option})
    endif()
  endforeach()
  if(DEFINED arg_ALIGN)
    list(APPEND ${var} --align ${arg_ALIGN})
  endif()
endmacro()

# _binlist_embed_add_object(<target> <name> <symbol> <input> <options>
#                           <depends> <dir> <include>): notes an asset of
# the object route, whose object and header the run of binlist-embed at
# the end of this directory makes with the target's others.
function(_binlist_embed_add_object target name symbol input options depends dir include)
  set(object_dir "${dir}")
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi)
    set(object_dir "${dir}/$<CONFIG>")
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  set(language CXX)
  if("C" IN_LIST languages)
    set(language C)
  endif()
  set(object "${object_dir}/${name}${CMAKE_${language}_OUTPUT_EXTENSION}")
  set(header "${include}/binlist/${name}.h")
  string(MD5 here "${CMAKE_CURRENT_BINARY_DIR}")
  get_property(count TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_COUNT_${here})
  if(NOT count)
    set(count 0)
    set_property(DIRECTORY APPEND PROPERTY BINLIST_EMBED_OBJECT_TARGETS ${target})
    get_property(deferred DIRECTORY PROPERTY BINLIST_EMBED_OBJECTS_DEFERRED)
    if(NOT deferred)
      set_property(DIRECTORY PROPERTY BINLIST_EMBED_OBJECTS_DEFERRED TRUE)
      cmake_language(DEFER CALL _binlist_embed_objects_here)
    endif()
  endif()
  math(EXPR count "${count} + 1")
  set(asset BINLIST_EMBED_OBJECT_${here}_${count})
  set_target_properties(${target} PROPERTIES
    BINLIST_EMBED_OBJECT_COUNT_${here} ${count}
    ${asset}_ARGUMENTS "--symbol;${symbol};${options};--header;${header};--object;${object};${input}"
    ${asset}_HEADER_ARGUMENTS "--symbol;${symbol};${options};--header;${header};${input}"
    ${asset}_NAME ${name} ${asset}_OBJECT "${object}" ${asset}_HEADER "${header}"
    ${asset}_DEPENDS "${input};${depends}"
    BINLIST_EMBED_OBJECT_DIR_${here} "${object_dir}"
    BINLIST_EMBED_OBJECT_INCLUDE_${here} "${include}")
  _binlist_embed_probe_target(${target} "${dir}")
endfunction()

# _binlist_embed_probe_target(<target> <dir>): the probe that
# binlist-embed takes the kind and the details of its objects from,
# compiled in the build as an OBJECT library of its own with the
# target's compile options, definitions and visibility, and without LTO.
# Its language is the target's (_binlist_embed_finish).
function(_binlist_embed_probe_target target dir)
  set(probe binlist_embed_probe.${target})
  if(TARGET ${probe})
    return()
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  set(source "${dir}/probe/probe.c")
  if(NOT "C" IN_LIST languages)
    set(source "${dir}/probe/probe.cpp")
  endif()
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BinlistEmbedProbe.c" "${source}" COPYONLY)
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL "${source}")
  set_target_properties(${probe} PROPERTIES
    COMPILE_OPTIONS "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>"
    COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>"
    INTERPROCEDURAL_OPTIMIZATION OFF UNITY_BUILD OFF)
  _binlist_embed_no_lto(no_lto_c C)
  _binlist_embed_no_lto(no_lto_cxx CXX)
  target_compile_options(${probe} PRIVATE "$<$<COMPILE_LANGUAGE:C>:${no_lto_c}>"
                                          "$<$<COMPILE_LANGUAGE:CXX>:${no_lto_cxx}>")
  set_property(TARGET ${target} PROPERTY BINLIST_EMBED_PROBE_SOURCE "${source}")
endfunction()

# _binlist_embed_objects_here(): at the end of a directory, for each
# target whose calls there take the object route, one command that runs
# binlist-embed once for all of them (or as few as keep each command
# within what the shell takes): it writes each object and header whose
# content changes, and the stamp on every run, so that a changed asset
# makes its own object and header again, and nothing that is the same is
# rewritten.
function(_binlist_embed_objects_here)
  string(MD5 here "${CMAKE_CURRENT_BINARY_DIR}")
  get_property(targets DIRECTORY PROPERTY BINLIST_EMBED_OBJECT_TARGETS)
  # A command is run by the shell as one argument, at most 128 KiB on
  # Linux, or by cmd.exe on Windows, 8191 characters at most: the assets
  # go to as many runs as keep each command within that.
  set(limit 100000)
  if(CMAKE_HOST_WIN32)
    set(limit 6000)
  endif()
  foreach(target IN LISTS targets)
    get_property(count TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_COUNT_${here})
    get_property(object_dir TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_DIR_${here})
    set(run 0)
    set(chunk "")
    set(length 0)
    foreach(k RANGE 1 ${count})
      get_property(arguments TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_${here}_${k}_ARGUMENTS)
      string(LENGTH "${arguments}" more)
      math(EXPR more "${more} + 16")
      math(EXPR longer "${length} + ${more}")
      if(NOT chunk STREQUAL "" AND longer GREATER limit)
        _binlist_embed_objects_run(${target} ${here} ${run} "${chunk}")
        math(EXPR run "${run} + 1")
        set(chunk "")
        set(length 0)
      endif()
      list(APPEND chunk ${k})
      math(EXPR length "${length} + ${more}")
    endforeach()
    _binlist_embed_objects_run(${target} ${here} ${run} "${chunk}")
  endforeach()
endfunction()

# _binlist_embed_objects_run(<target> <here> <run> <assets>): one run of
# binlist-embed for the assets <assets> (their numbers) of <target>'s calls
# in the directory <here>: it writes each object and header whose content
# changes, and its stamp on every run.
function(_binlist_embed_objects_run target here run assets)
  _binlist_embed_tool(tool)
  _binlist_embed_object_route(kind why)
  get_property(object_dir TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_DIR_${here})
  get_property(include TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_INCLUDE_${here})
  set(arguments "")
  set(names "")
  set(objects "")
  set(headers "")
  set(depends "")
  foreach(k IN LISTS assets)
    set(asset BINLIST_EMBED_OBJECT_${here}_${k})
    foreach(part ARGUMENTS NAME OBJECT HEADER DEPENDS)
      get_property(${part} TARGET ${target} PROPERTY ${asset}_${part})
    endforeach()
    list(APPEND arguments ${ARGUMENTS})
    list(APPEND names ${NAME})
    list(APPEND objects "${OBJECT}")
    list(APPEND headers "${HEADER}")
    list(APPEND depends ${DEPENDS})
  endforeach()
  set(probe binlist_embed_probe.${target})
  set(stamp "${object_dir}/objects.stamp")
  if(run GREATER 0)
    set(stamp "${object_dir}/objects-${run}.stamp")
  endif()
  list(JOIN names " " shown)
  # binlist-embed makes no directory: they are made here, or where they
  # depend on the configuration, by the command (Ninja makes them too).
  set(make_directories "")
  if(object_dir MATCHES "\\$<")
    set(make_directories COMMAND "${CMAKE_COMMAND}" -E make_directory "${object_dir}"
                                 "${include}/binlist")
  else()
    file(MAKE_DIRECTORY "${object_dir}" "${include}/binlist")
  endif()
  set(command COMMAND "${tool}" --like "$<TARGET_OBJECTS:${probe}>" --expect-format ${kind}
                      --stamp "${stamp}" ${arguments})
  set(probe_depends ${probe} "$<TARGET_OBJECTS:${probe}>")
  set(byproducts ${objects} ${headers})
  set(header_depends "")
  if(CMAKE_GENERATOR MATCHES "Makefiles|WMake")
    # Make has no rule for a byproduct: a header is the output of a rule
    # of its own, run when it is missing, which the stamp depends on. That
    # rule checks its asset and writes its header alone; the stamp's run
    # then writes the objects, and the header only where its text differs.
    set(byproducts ${objects})
    set(header_depends ${headers})
    foreach(k IN LISTS assets)
      set(asset BINLIST_EMBED_OBJECT_${here}_${k})
      get_property(file TARGET ${target} PROPERTY ${asset}_HEADER)
      get_property(header_arguments TARGET ${target} PROPERTY ${asset}_HEADER_ARGUMENTS)
      get_property(name TARGET ${target} PROPERTY ${asset}_NAME)
      add_custom_command(OUTPUT "${file}" ${make_directories}
                         COMMAND "${tool}" ${header_arguments}
                         DEPENDS ${tool_DEPENDS}
                         COMMENT "Writing the header of ${name} for ${target}" VERBATIM)
    endforeach()
  endif()
  add_custom_command(OUTPUT "${stamp}"
                     BYPRODUCTS ${byproducts}
                     ${make_directories}
                     ${command}
                     DEPENDS ${depends} ${tool_DEPENDS} ${probe_depends} ${header_depends}
                     COMMENT "Embedding ${shown} in ${target}"
                     VERBATIM)
  get_target_property(home ${target} BINARY_DIR)
  if(home STREQUAL CMAKE_CURRENT_BINARY_DIR)
    target_sources(${target} PRIVATE "${stamp}")
  else()
    # A rule is part of the targets of its own directory alone: from
    # another directory, a target of this one makes the objects first.
    add_custom_target(binlist_embed.${target}.${here}.${run} DEPENDS "${stamp}")
    add_dependencies(${target} binlist_embed.${target}.${here}.${run})
  endif()
  target_sources(${target} PRIVATE ${objects})
endfunction()

cmake_policy(POP)
