# The kind of object a compiler makes, as binlist-embed names it: the
# probe compiled at configure, without LTO, into a static library, whose
# first object's header CMake reads itself (binlist-embed may not be built
# yet when the project is configured).
include_guard(GLOBAL)
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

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
    # The table is of triples: a number stands only at a multiple of 3.
    math(EXPR third "${at} % 3")
    if(at GREATER_EQUAL 0 AND third EQUAL 0)
      math(EXPR k "${at} + 1")
      list(GET elf_machines ${k} name)
      math(EXPR k "${at} + 2")
      list(GET elf_machines ${k} usual)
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
    math(EXPR second "${at} % 2")
    if(at GREATER_EQUAL 0 AND second EQUAL 0)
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
    # With the flags of the build's configuration, where it has one.
    if(CMAKE_BUILD_TYPE)
      set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
    endif()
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

cmake_policy(POP)
