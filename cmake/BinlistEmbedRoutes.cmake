# The routes of binlist_embed: what decides each call's, the .incbin
# check, the end of the configure and the configure line that names the
# routes (the kind of object in BinlistEmbedKind.cmake, the object route's
# build in BinlistEmbedObjects.cmake).
include_guard(GLOBAL)
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

# _binlist_embed_finish(<target>): run once for each target that embeds,
# at the end of the top directory, when every call, source and custom
# command is known. It compiles the target's generated sources as C++
# where the target has a C++ source, given as a file or in a generator
# expression; stops where an INPUT is neither a file nor made by the
# build; and removes from the target's generated directories what no call
# makes any more (a NAME renamed), so that no header of an old NAME is
# found.
function(_binlist_embed_finish target)
  get_property(generated TARGET ${target} PROPERTY BINLIST_EMBED_GENERATED)
  get_property(dir TARGET ${target} PROPERTY BINLIST_EMBED_DIR)
  get_property(probe TARGET ${target} PROPERTY BINLIST_EMBED_PROBE_SOURCE)
  if("${generated};${probe}" MATCHES "\\.c(;|$)")
    get_property(sources TARGET ${target} PROPERTY SOURCES)
    string(REPLACE "+" "\\+" extensions "${CMAKE_CXX_SOURCE_FILE_EXTENSIONS}")
    string(REPLACE ";" "|" extensions "${extensions}")
    foreach(file IN LISTS sources)
      if(file MATCHES "\\.(${extensions})(>|,|$)")
        if(generated)
          set_source_files_properties(${generated} TARGET_DIRECTORY ${target}
                                      PROPERTIES LANGUAGE CXX)
        endif()
        if(probe)
          set_source_files_properties("${probe}" TARGET_DIRECTORY binlist_embed_probe.${target}
                                      PROPERTIES LANGUAGE CXX)
        endif()
        break()
      endif()
    endforeach()
  endif()
  if(probe)
    # The probe is compiled with the target's visibility.
    foreach(language C CXX)
      get_target_property(preset ${target} ${language}_VISIBILITY_PRESET)
      if(preset)
        set_target_properties(binlist_embed_probe.${target} PROPERTIES
                              ${language}_VISIBILITY_PRESET ${preset})
      endif()
    endforeach()
  endif()

  get_property(pending TARGET ${target} PROPERTY BINLIST_EMBED_PENDING)
  foreach(name IN LISTS pending)
    get_property(input TARGET ${target} PROPERTY BINLIST_EMBED_INPUT_${name})
    get_property(from TARGET ${target} PROPERTY BINLIST_EMBED_FROM_${name})
    get_source_file_property(made "${input}" DIRECTORY "${from}" GENERATED)
    if(NOT made AND NOT EXISTS "${input}")
      get_property(given TARGET ${target} PROPERTY BINLIST_EMBED_GIVEN_${name})
      get_property(looked TARGET ${target} PROPERTY BINLIST_EMBED_LOOKED_${name})
      message(FATAL_ERROR "binlist_embed: INPUT ${given} of NAME ${name} in target ${target} "
                          "is no file, and no custom command of its directory makes it: "
                          "looked for ${looked}. A file that another directory makes is "
                          "given by its full path, with what makes it in DEPENDS.")
    endif()
  endforeach()

  foreach(file IN LISTS generated)
    set(keep_${file} TRUE)
  endforeach()
  file(GLOB old LIST_DIRECTORIES FALSE "${dir}/*.c" "${dir}/*.cpp" "${dir}/include/binlist/*"
       "${dir}/*/include/binlist/*")
  foreach(file IN LISTS old)
    get_filename_component(base "${file}" NAME_WE)
    get_property(current TARGET ${target} PROPERTY BINLIST_EMBED_NAME_${base})
    if(file MATCHES "/include/binlist/[^/]*$")
      if(current AND file MATCHES "/${base}\\.(h|inc)$")
        continue()
      endif()
    elseif(keep_${file})
      continue()
    endif()
    file(REMOVE "${file}")
  endforeach()
endfunction()

# _binlist_embed_incbin_route(<var>): sets <var> to TRUE where every C and
# C++ compiler of the project places bytes with the .incbin route; to a
# reason why not otherwise. Each compiler is tried once, with its flags:
# the text the route writes is compiled into a static library, with TEXT
# and an alignment, and the bytes and their trailing 0 are looked for in
# it. Kept in the cache for as long as the compiler and its flags stay.
function(_binlist_embed_incbin_route var)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  foreach(language C CXX)
    if(NOT language IN_LIST languages)
      continue()
    endif()
    set(key "${CMAKE_${language}_COMPILER};${CMAKE_${language}_FLAGS};no-lto")
    if(NOT "${_BINLIST_EMBED_INCBIN_${language}_KEY}" STREQUAL "${key}")
      set(dir "${CMAKE_BINARY_DIR}/CMakeFiles/binlist_embed_incbin")
      set(marker "binlist_embed places these bytes with .incbin")
      file(WRITE "${dir}/marker.bin" "${marker}")
      string(LENGTH "${marker}" length)
      _binlist_embed_incbin(text binlist_embed_check "${dir}/marker.bin" 0 ${length} 0 TRUE 16
                            "" "" "" "")
      set(suffix c)
      if(language STREQUAL "CXX")
        set(suffix cpp)
      endif()
      file(WRITE "${dir}/check.${suffix}" "${text}")
      set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
      # Compiled without LTO, as the route compiles its sources.
      _binlist_embed_no_lto(no_lto ${language})
      try_compile(compiled "${dir}/${language}" SOURCES "${dir}/check.${suffix}"
                  COMPILE_DEFINITIONS ${no_lto}
                  COPY_FILE "${dir}/check-${language}.a" OUTPUT_VARIABLE output)
      set(works FALSE)
      if(compiled)
        file(READ "${dir}/check-${language}.a" object HEX)
        string(HEX "${marker}" wanted)
        string(FIND "${object}" "${wanted}00" at)
        if(at GREATER_EQUAL 0)
          set(works TRUE)
        endif()
      endif()
      set(_BINLIST_EMBED_INCBIN_${language} ${works} CACHE INTERNAL "")
      set(_BINLIST_EMBED_INCBIN_${language}_KEY "${key}" CACHE INTERNAL "")
    endif()
    if(NOT _BINLIST_EMBED_INCBIN_${language})
      set(${var} "the ${language} compiler failed the .incbin check" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${var} TRUE PARENT_SCOPE)
endfunction()

# _binlist_embed_object_route(<var> <why>): sets <var> to the kind of
# object every C and C++ compiler of the project makes where binlist-embed
# writes it, and <why> to why not otherwise.
function(_binlist_embed_object_route var why)
  # The kinds of object that binlist-embed writes, as it names them
  # (binlist-embed --format-of): ELF of every class, byte order and
  # machine, COFF and Mach-O of the processors it knows.
  set(written "^(elf(32|64)-.*|coff-(i386|x86-64|arm64)|macho-(x86-64|arm64))$")
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  set(kind "")
  foreach(language C CXX)
    if(NOT language IN_LIST languages)
      continue()
    endif()
    _binlist_embed_probe_kind(made ${language})
    if(NOT made MATCHES "${written}")
      if(made MATCHES "^(elf|coff|macho)")
        set(made "${made}, which binlist-embed does not write")
      endif()
      set(${var} "" PARENT_SCOPE)
      set(${why} "the ${language} compiler's probe is ${made}" PARENT_SCOPE)
      return()
    endif()
    if(kind AND NOT kind STREQUAL made)
      set(${var} "" PARENT_SCOPE)
      set(${why} "the C compiler makes ${kind} and the C++ compiler ${made}" PARENT_SCOPE)
      return()
    endif()
    set(kind "${made}")
  endforeach()
  set(${var} "${kind}" PARENT_SCOPE)
  set(${why} "" PARENT_SCOPE)
endfunction()

# _binlist_embed_choose_route(<route_var> <why_var> <target> <input>
#                             <attributes> <includes>): the route of one
# call, object, incbin or listing, and why it is taken (for the object
# route, the kind of object). The object route is taken where
# binlist-embed is there and writes the kind of object the compilers
# make; .incbin where they place bytes with it; the listing otherwise.
# ATTRIBUTES, whose effect on a definition only the compiler gives, and
# a path with a control character, which neither a build file nor the
# assembler carries, keep the listing; INCLUDES, which the header of the
# object route has no place for, and an OBJECT library, whose objects are
# those it compiles, keep .incbin. BINLIST_EMBED_ROUTE forces a route,
# and stops the configure where that route cannot be taken;
# BINLIST_EMBED_LISTING ON is BINLIST_EMBED_ROUTE listing.
function(_binlist_embed_choose_route route_var why_var target input attributes includes)
  set(forced "${BINLIST_EMBED_ROUTE}")
  set(forced_by "BINLIST_EMBED_ROUTE")
  if(BINLIST_EMBED_LISTING)
    set(forced listing)
    set(forced_by "BINLIST_EMBED_LISTING")
  endif()
  if(NOT forced MATCHES "^(|auto|object|incbin|listing)$")
    message(FATAL_ERROR "binlist_embed: BINLIST_EMBED_ROUTE ${forced} is none of auto, object, "
                        "incbin and listing")
  endif()
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31
         controls)
  set(listing_why "")
  if(NOT attributes STREQUAL "")
    set(listing_why "ATTRIBUTES")
  elseif(forced STREQUAL "listing")
    set(listing_why "${forced_by}")
  elseif(NOT input MATCHES "\\$<" AND input MATCHES "[${controls}]")
    set(listing_why "a control character in the path")
  endif()
  if(listing_why)
    set(${route_var} listing PARENT_SCOPE)
    set(${why_var} "${listing_why}" PARENT_SCOPE)
    return()
  endif()
  # The object route.
  get_target_property(type ${target} TYPE)
  set(object_why "")
  if(forced STREQUAL "incbin")
    set(object_why "${forced_by}")
  elseif(NOT includes STREQUAL "")
    set(object_why "INCLUDES")
  elseif(type STREQUAL "OBJECT_LIBRARY")
    set(object_why "an OBJECT library")
  else()
    _binlist_embed_tool(tool)
    if(NOT tool)
      set(object_why "${tool_WHY}")
    else()
      _binlist_embed_object_route(kind object_why)
      if(kind)
        set(${route_var} object PARENT_SCOPE)
        set(${why_var} "${kind}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endif()
  if(forced STREQUAL "object")
    message(FATAL_ERROR "binlist_embed: BINLIST_EMBED_ROUTE is object, and the object route "
                        "cannot be taken for ${target}: ${object_why}")
  endif()
  _binlist_embed_incbin_route(works)
  if(works STREQUAL "TRUE")
    set(${route_var} incbin PARENT_SCOPE)
    set(${why_var} "${object_why}" PARENT_SCOPE)
    return()
  endif()
  if(forced STREQUAL "incbin")
    message(FATAL_ERROR "binlist_embed: BINLIST_EMBED_ROUTE is incbin, and ${works}")
  endif()
  set(${route_var} listing PARENT_SCOPE)
  set(${why_var} "${object_why}; ${works}" PARENT_SCOPE)
endfunction()

# _binlist_embed_report(): says, in one configure line, which route each
# target that embeds got and why, with the NAMEs that another route took.
function(_binlist_embed_report)
  get_property(targets GLOBAL PROPERTY BINLIST_EMBED_TARGETS)
  set(parts "")
  foreach(target IN LISTS targets)
    get_property(routes TARGET ${target} PROPERTY BINLIST_EMBED_ROUTES)
    # The routes and the reasons of the target's calls, each with its NAMEs.
    set(keys "")
    foreach(entry IN LISTS routes)
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 name)
      list(GET entry 1 route)
      list(GET entry 2 why)
      if(route STREQUAL "incbin")
        set(route .incbin)
      endif()
      set(key "${route}")
      if(NOT why STREQUAL "")
        string(APPEND key " (${why})")
      endif()
      string(MD5 id "${key}")
      if(NOT id IN_LIST keys)
        list(APPEND keys ${id})
        set(key_${id} "${key}")
        set(names_${id} "")
      endif()
      list(APPEND names_${id} ${name})
    endforeach()
    # The fastest route first: the object, .incbin, the listing.
    set(ordered "")
    foreach(route object .incbin listing)
      foreach(id IN LISTS keys)
        if(key_${id} MATCHES "^${route}( |$)")
          list(APPEND ordered ${id})
        endif()
      endforeach()
    endforeach()
    set(said "")
    foreach(id IN LISTS ordered)
      if(said STREQUAL "")
        set(said "${target} ${key_${id}}")
      else()
        list(JOIN names_${id} " " names)
        string(REPLACE " (" " for ${names} (" with "${key_${id}}")
        if(with STREQUAL key_${id})
          set(with "${key_${id}} for ${names}")
        endif()
        string(APPEND said ", ${with}")
      endif()
    endforeach()
    list(APPEND parts "${said}")
  endforeach()
  list(JOIN parts "; " parts)
  message(STATUS "binlist_embed routes: ${parts}")
endfunction()

cmake_policy(POP)
