# The routes of binlist_embed: what decides each call's, how the calls of
# each route are made, and the configure line that names them.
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

# The kinds of object that binlist-embed writes, as it names them
# (binlist-embed --format-of): ELF of every class, byte order and machine,
# COFF and Mach-O of the processors it knows.
set(_BINLIST_EMBED_OBJECT_KINDS "^(elf(32|64)-.*|coff-(i386|x86-64|arm64)|macho-(x86-64|arm64))$")

# _binlist_embed_hex_number(<var> <hex> <big_endian>): sets <var> to the
# number that the bytes <hex> (two hex digits a byte) give in that order.
function(_binlist_embed_hex_number var hex big)
  string(REGEX MATCHALL ".." bytes "${hex}")
  if(NOT big)
    list(REVERSE bytes)
  endif()
  list(JOIN bytes "" hex)
  math(EXPR number "0x${hex}")
  set(${var} ${number} PARENT_SCOPE)
endfunction()

# _binlist_embed_hex_decimal(<var> <hex>): the decimal number that the
# ASCII digits in <hex> give, up to the first byte that is no digit.
function(_binlist_embed_hex_decimal var hex)
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(number "")
  foreach(byte IN LISTS bytes)
    if(NOT byte MATCHES "^3([0-9])$")
      break()
    endif()
    string(APPEND number "${CMAKE_MATCH_1}")
  endforeach()
  if(number STREQUAL "")
    set(number 0)
  endif()
  set(${var} ${number} PARENT_SCOPE)
endfunction()

# _binlist_embed_first_object(<var> <file>): sets <var> to the first 64
# bytes, in hex, of the first object of the archive <file> (the symbol
# tables and the table of long names left out), or of <file> itself
# where it is no archive; to nothing where the archive holds no object.
function(_binlist_embed_first_object var file)
  file(READ "${file}" hex HEX)
  string(TOLOWER "${hex}" hex)
  string(LENGTH "${hex}" end)
  set(${var} "" PARENT_SCOPE)
  if(NOT hex MATCHES "^213c617263683e0a")
    string(SUBSTRING "${hex}" 0 128 head)
    set(${var} "${head}" PARENT_SCOPE)
    return()
  endif()
  # Each member: a name of 16 bytes, 32 of date, owner, group and mode,
  # its size in 10 decimal digits and 2 more, then its data, padded to an
  # even length.
  set(at 16)
  while(at LESS end)
    math(EXPR data "${at} + 120")
    string(SUBSTRING "${hex}" ${at} 32 name)
    math(EXPR size_at "${at} + 96")
    string(SUBSTRING "${hex}" ${size_at} 20 size)
    _binlist_embed_hex_decimal(size "${size}")
    set(skip 0)
    if(name MATCHES "^23312f")
      # "#1/<n>": a name of <n> bytes begins the data.
      string(SUBSTRING "${name}" 6 -1 length)
      _binlist_embed_hex_decimal(skip "${length}")
      math(EXPR name_at "${data}")
      string(SUBSTRING "${hex}" ${name_at} 18 name)
    endif()
    # "/" and "/SYM64/" (symbol tables), "//" (long names), "__.SYMDEF":
    # no object. "/<digits>" names an object by a long name.
    if(NOT name MATCHES "^2f([^3]|3[^0-9])" AND NOT name MATCHES "^2f$" AND
       NOT name MATCHES "^5f5f2e53594d444546")
      math(EXPR object "${data} + 2 * ${skip}")
      string(SUBSTRING "${hex}" ${object} 128 head)
      set(${var} "${head}" PARENT_SCOPE)
      return()
    endif()
    math(EXPR at "${data} + 2 * ${size} + 2 * (${size} % 2)")
  endwhile()
endfunction()

# _binlist_embed_kind(<var> <hex>): sets <var> to the kind of the object
# whose first bytes <hex> gives, named as binlist-embed names it (its
# format, class, machine and, where it is not the machine's usual one,
# byte order: elf64-x86-64, elf32-arm, elf64-s390, coff-i386,
# macho-arm64), or to a sentence that says why there is none.
function(_binlist_embed_kind var hex)
  # ELF: the machine's number, its name, its usual byte order.
  set(elf_machines 2 sparc be 3 i386 le 4 m68k be 8 mips be 20 ppc be 21 ppc64 be 22 s390 be
      40 arm le 42 sh le 43 sparcv9 be 62 x86-64 le 83 avr le 105 msp430 le 183 aarch64 le
      243 riscv le 258 loongarch le 164 hexagon le 94 xtensa le)
  set(coff_machines 332 i386 34404 x86-64 43620 arm64 452 arm)
  set(macho_machines 16777223 x86-64 16777228 arm64)
  if(hex MATCHES "^4243c0de|^dec0170b")
    set(${var} "an LTO object (LLVM bitcode)" PARENT_SCOPE)
  elseif(hex MATCHES "^7f454c46(0[12])(0[12])")
    set(class 32)
    if(CMAKE_MATCH_1 STREQUAL "02")
      set(class 64)
    endif()
    set(order le)
    set(big FALSE)
    if(CMAKE_MATCH_2 STREQUAL "02")
      set(order be)
      set(big TRUE)
    endif()
    string(SUBSTRING "${hex}" 36 4 machine)
    _binlist_embed_hex_number(machine "${machine}" ${big})
    list(FIND elf_machines ${machine} at)
    set(name "machine${machine}")
    set(usual "")
    if(at GREATER_EQUAL 0 AND NOT at EQUAL 0)
      # The table is of triples: a number stands only at a multiple of 3.
      math(EXPR third "${at} % 3")
      if(third EQUAL 0)
        math(EXPR k "${at} + 1")
        list(GET elf_machines ${k} name)
        math(EXPR k "${at} + 2")
        list(GET elf_machines ${k} usual)
      endif()
    elseif(at EQUAL 0)
      list(GET elf_machines 1 name)
      list(GET elf_machines 2 usual)
    endif()
    set(kind "elf${class}-${name}")
    if(NOT usual STREQUAL order)
      string(APPEND kind "-${order}")
    endif()
    set(${var} "${kind}" PARENT_SCOPE)
  elseif(hex MATCHES "^cffaedfe")
    string(SUBSTRING "${hex}" 8 8 cpu)
    _binlist_embed_hex_number(cpu "${cpu}" FALSE)
    list(FIND macho_machines ${cpu} at)
    if(at GREATER_EQUAL 0)
      math(EXPR at "${at} + 1")
      list(GET macho_machines ${at} name)
      set(${var} "macho-${name}" PARENT_SCOPE)
    else()
      set(${var} "a Mach-O object of a processor binlist-embed does not know (${cpu})"
          PARENT_SCOPE)
    endif()
  elseif(hex MATCHES "^cefaedfe|^feedface|^feedfacf")
    set(${var} "a 32-bit or big-endian Mach-O object" PARENT_SCOPE)
  elseif(hex MATCHES "^0000ffff")
    set(${var} "an anonymous COFF object (an LTO or big object)" PARENT_SCOPE)
  else()
    string(SUBSTRING "${hex}" 0 4 cpu)
    _binlist_embed_hex_number(cpu "${cpu}" FALSE)
    list(FIND coff_machines ${cpu} at)
    math(EXPR third "${at} % 2")
    if(at GREATER_EQUAL 0 AND third EQUAL 0)
      math(EXPR at "${at} + 1")
      list(GET coff_machines ${at} name)
      set(${var} "coff-${name}" PARENT_SCOPE)
    else()
      string(SUBSTRING "${hex}" 0 8 first)
      set(${var} "an object binlist_embed does not know (its first bytes: ${first})" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# _binlist_embed_no_lto(<var> <language>): sets <var> to the flag that
# keeps the compiler of <language> from making an LTO object, whatever
# the flags before it, or to nothing where it has none.
function(_binlist_embed_no_lto var language)
  set(flag "")
  if(CMAKE_${language}_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang|IntelLLVM)$")
    set(flag -fno-lto)
  elseif(CMAKE_${language}_COMPILER_ID STREQUAL "MSVC")
    set(flag /GL-)
  endif()
  set(${var} "${flag}" PARENT_SCOPE)
endfunction()

# _binlist_embed_probe_kind(<var> <language>): the kind of object the
# compiler of <language> makes with the flags of the build (those of every
# configuration and of the one tried), LTO off, as _binlist_embed_kind
# names it. The probe binlist-embed reads is compiled with it into a
# static library, whose first object is read. Kept in the cache for as
# long as the compiler and its flags stay.
function(_binlist_embed_probe_kind var language)
  set(key "${CMAKE_${language}_COMPILER};${CMAKE_${language}_FLAGS};${CMAKE_TRY_COMPILE_CONFIGURATION}")
  if(CMAKE_BUILD_TYPE)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
    string(APPEND key ";${CMAKE_${language}_FLAGS_${config}}")
  endif()
  if(NOT "${_BINLIST_EMBED_PROBE_${language}_KEY}" STREQUAL "${key}")
    set(dir "${CMAKE_BINARY_DIR}/CMakeFiles/binlist_embed_probe")
    set(suffix c)
    if(language STREQUAL "CXX")
      set(suffix cpp)
    endif()
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BinlistEmbedProbe.c"
                   "${dir}/probe.${suffix}" COPYONLY)
    _binlist_embed_no_lto(no_lto ${language})
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    try_compile(compiled "${dir}/${language}" SOURCES "${dir}/probe.${suffix}"
                COMPILE_DEFINITIONS ${no_lto}
                COPY_FILE "${dir}/probe-${language}.a" OUTPUT_VARIABLE output)
    if(compiled)
      _binlist_embed_first_object(head "${dir}/probe-${language}.a")
      _binlist_embed_kind(kind "${head}")
    else()
      set(kind "the ${language} compiler failed to compile the probe")
    endif()
    set(_BINLIST_EMBED_PROBE_${language} "${kind}" CACHE INTERNAL "")
    set(_BINLIST_EMBED_PROBE_${language}_KEY "${key}" CACHE INTERNAL "")
  endif()
  set(${var} "${_BINLIST_EMBED_PROBE_${language}}" PARENT_SCOPE)
endfunction()

# _binlist_embed_object_route(<var> <why>): sets <var> to the kind of
# object every C and C++ compiler of the project makes where binlist-embed
# writes it, and <why> to why not otherwise.
function(_binlist_embed_object_route var why)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  set(kind "")
  foreach(language C CXX)
    if(NOT language IN_LIST languages)
      continue()
    endif()
    _binlist_embed_probe_kind(made ${language})
    if(NOT made MATCHES "${_BINLIST_EMBED_OBJECT_KINDS}")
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
  # Each asset's arguments, with a separator of its own between assets.
  set(arguments --symbol ${symbol} ${options} --header "${header}" --object "${object}" "${input}")
  string(MD5 here "${CMAKE_CURRENT_BINARY_DIR}")
  get_property(known TARGET ${target} PROPERTY BINLIST_EMBED_OBJECTS_${here} SET)
  if(NOT known)
    set_property(DIRECTORY APPEND PROPERTY BINLIST_EMBED_OBJECT_TARGETS ${target})
    get_property(deferred DIRECTORY PROPERTY BINLIST_EMBED_OBJECTS_DEFERRED)
    if(NOT deferred)
      set_property(DIRECTORY PROPERTY BINLIST_EMBED_OBJECTS_DEFERRED TRUE)
      cmake_language(DEFER CALL _binlist_embed_objects_here)
    endif()
  endif()
  set_property(TARGET ${target} APPEND PROPERTY BINLIST_EMBED_OBJECTS_${here} ${arguments})
  set_property(TARGET ${target} APPEND PROPERTY BINLIST_EMBED_OBJECT_NAMES_${here} ${name})
  set_property(TARGET ${target} APPEND PROPERTY BINLIST_EMBED_OBJECT_OUTPUTS_${here}
               "${object}" "${header}")
  set_property(TARGET ${target} APPEND PROPERTY BINLIST_EMBED_OBJECT_FILES_${here} "${object}")
  set_property(TARGET ${target} APPEND PROPERTY BINLIST_EMBED_OBJECT_DEPENDS_${here}
               "${input}" ${depends})
  set_property(TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_DIR_${here} "${object_dir}")
  set_property(TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_INCLUDE_${here} "${include}")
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
# binlist-embed once for all of them: it writes each object and header
# whose content changes, and the stamp on every run, so that a changed
# asset makes its own object and header again, and nothing that is the
# same is rewritten.
function(_binlist_embed_objects_here)
  string(MD5 here "${CMAKE_CURRENT_BINARY_DIR}")
  get_property(targets DIRECTORY PROPERTY BINLIST_EMBED_OBJECT_TARGETS)
  _binlist_embed_tool(tool)
  _binlist_embed_object_route(kind why)
  foreach(target IN LISTS targets)
    get_property(arguments TARGET ${target} PROPERTY BINLIST_EMBED_OBJECTS_${here})
    get_property(names TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_NAMES_${here})
    get_property(outputs TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_OUTPUTS_${here})
    get_property(objects TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_FILES_${here})
    get_property(depends TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_DEPENDS_${here})
    get_property(object_dir TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_DIR_${here})
    set(probe binlist_embed_probe.${target})
    set(stamp "${object_dir}/objects.stamp")
    list(JOIN names " " shown)
    # binlist-embed makes no directory: they are made here, or where they
    # depend on the configuration, by the command (Ninja makes them too).
    get_property(include TARGET ${target} PROPERTY BINLIST_EMBED_OBJECT_INCLUDE_${here})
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
    set(byproducts ${outputs})
    set(header_depends "")
    if(CMAKE_GENERATOR MATCHES "Makefiles|WMake")
      # Make has no rule for a byproduct: a header is the output of a rule
      # of its own, run when it is missing, which the stamp depends on.
      set(byproducts ${objects})
      foreach(file IN LISTS outputs)
        if(file MATCHES "\\.h$")
          list(APPEND header_depends "${file}")
          add_custom_command(OUTPUT "${file}" ${make_directories} ${command}
                             DEPENDS ${tool_DEPENDS} ${probe_depends}
                             COMMENT "Embedding ${shown} in ${target}" VERBATIM)
        endif()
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
      add_custom_target(binlist_embed.${target}.${here} DEPENDS "${stamp}")
      add_dependencies(${target} binlist_embed.${target}.${here})
    endif()
    target_sources(${target} PRIVATE ${objects})
  endforeach()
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
