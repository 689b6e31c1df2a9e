# binlist_embed(<target> NAME <name> INPUT <file> [IMAGE] [TEXT] [PUBLIC|PRIVATE]
#               [SYMBOL <c_identifier>] [ALIGN <bytes>] [SECTION <name>]
#               [ATTRIBUTES <text>...] [INCLUDES <header>...]
#               [DEPENDS <file or target>...])
#
# Adds to <target> the bytes of <file> (with IMAGE: the image of a
# single-segment MZ executable, the bytes after its header) as
#   const unsigned char <symbol>[<length>];
#   const unsigned long <symbol>_size;
# declared for C and C++ in the generated header <binlist/<name>.h>. The
# symbol is NAME unless SYMBOL gives another; both are global C names. The
# listing and the header are made at build time, and again whenever <file>
# (or a DEPENDS) changes. A listing that succeeds prints nothing; a
# conversion that fails fails the build with the program's message and
# exit status. An empty file, or an executable whose image is empty, fails
# the build too (RAWARRAY refuses an empty file whatever the options, and
# an empty image would give an array with no element).
#
# Two routes place the bytes. Where the compilers of the project take a
# top-level __asm__ with .incbin (checked once, at configure time, by
# compiling it and finding the bytes in the object), the program checks
# the file, its listing, which no compiler reads, is thrown away once its
# length is known (BinlistEmbedRun.cmake), and the assembler places the
# file's bytes (.incbin route).
# Otherwise, with ATTRIBUTES (which act on a definition only the compiler
# makes), and where BINLIST_EMBED_LISTING is on, the listing is compiled
# (listing route). One configure line names each target's route.
#
# The programs run on the build machine. Where the build is cross-compiled
# and binlist is part of it, they are built once more, for the build
# machine, with BINLIST_HOST_CXX_COMPILER; BINLIST_HOST_BINDIR names a
# directory of programs for the build machine to run instead. A target
# that binlist's programs do not run on (no operating system, or a
# compiler without C++20) gets none of them (BinlistHostTarget.cmake).
#
# TEXT puts a 0 after the bytes, in the array but not in <symbol>_size.
# ALIGN, SECTION and ATTRIBUTES place the array: ATTRIBUTES and the
# alignment go on its definition and its declaration, the section on its
# definition; of ATTRIBUTES, used and retain go on the definition alone,
# and visibility, dllexport and dllimport on <symbol>_size as well. The
# header includes the headers of INCLUDES first (<avr/pgmspace.h> for
# PROGMEM). PUBLIC gives the header to the target's dependents as well;
# binlist_embed_include_directory(<target> <variable>) names the
# directory of a target's headers, for install(DIRECTORY).
#
# Each target has a directory of its own for what is generated, so two
# targets may use the same NAME; one target may use a NAME, and a C name,
# once. A symbol that C or C++ reserves, or that is a keyword, is refused.
include_guard(GLOBAL)
# The functions keep the policies of this file, whatever the caller's.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

set(BINLIST_HOST_BINDIR "" CACHE PATH
    "Directory of RAWARRAY and IMGARRAY built for the build machine, for binlist_embed to run")
option(BINLIST_EMBED_LISTING "binlist_embed compiles the listing even where .incbin works" OFF)

# _binlist_embed_incbin, the text of the .incbin route, from the script
# that writes it at build time.
set(BINLIST_EMBED_RUN_FUNCTIONS TRUE)
include("${CMAKE_CURRENT_LIST_DIR}/BinlistEmbedRun.cmake")
unset(BINLIST_EMBED_RUN_FUNCTIONS)

# The words that C (to C23) and C++ (to C++20) reserve, with the C++
# alternative tokens: none may name an array.
function(_binlist_embed_keyword var word)
  set(keywords
      alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
      char16_t char32_t class compl concept const const_cast consteval constexpr constinit
      continue co_await co_return co_yield decltype default delete do double dynamic_cast
      else enum explicit export extern false float for friend goto if inline int long
      mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected
      public register reinterpret_cast requires restrict return short signed sizeof static
      static_assert static_cast struct switch template this thread_local throw true try
      typedef typeid typename typeof typeof_unqual union unsigned using virtual void volatile
      wchar_t while xor xor_eq _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128
      _Decimal32 _Decimal64 _Generic _Imaginary _Noreturn _Static_assert _Thread_local)
  if(word IN_LIST keywords)
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# _binlist_embed_claim(<target> <c_name> <role>): notes that <role> (say,
# "the size of NAME data") takes <c_name> in <target>, and stops with a
# message naming both when another has it.
function(_binlist_embed_claim target c_name role)
  get_property(holder TARGET ${target} PROPERTY BINLIST_EMBED_C_NAME_${c_name})
  if(holder)
    message(FATAL_ERROR "binlist_embed: the C name ${c_name} in target ${target} would be "
                        "both ${holder} and ${role}")
  endif()
  set_property(TARGET ${target} PROPERTY BINLIST_EMBED_C_NAME_${c_name} "${role}")
endfunction()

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
  set(programs "${bindir}/RAWARRAY${exe}" "${bindir}/IMGARRAY${exe}")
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

# _binlist_embed_attributes(<text>): stops with a message where <text>,
# given to ATTRIBUTES, could end or open more than attributes where it is
# put: before the array's definition and its declaration.
function(_binlist_embed_attributes text)
  set(why "")
  if(text STREQUAL "")
    set(why "it is empty")
  elseif(text MATCHES "[;{}#\\\\\n\r]")
    set(why "it holds '${CMAKE_MATCH_0}'")
  elseif(text MATCHES "/\\*|\\*/|//")
    set(why "it holds a comment")
  else()
    # Parentheses and brackets, each closed in the order opened.
    string(REGEX REPLACE "[^][()]" "" brackets "${text}")
    set(previous "")
    while(NOT brackets STREQUAL previous)
      set(previous "${brackets}")
      string(REPLACE "()" "" brackets "${brackets}")
      string(REPLACE "[]" "" brackets "${brackets}")
    endwhile()
    if(NOT brackets STREQUAL "")
      set(why "its parentheses or brackets do not pair")
    endif()
  endif()
  if(why)
    message(FATAL_ERROR "binlist_embed: ATTRIBUTES ${text} is not a list of attributes: ${why}")
  endif()
endfunction()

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
  if(generated MATCHES "\\.c(;|$)")
    get_property(sources TARGET ${target} PROPERTY SOURCES)
    string(REPLACE "+" "\\+" extensions "${CMAKE_CXX_SOURCE_FILE_EXTENSIONS}")
    string(REPLACE ";" "|" extensions "${extensions}")
    foreach(file IN LISTS sources)
      if(file MATCHES "\\.(${extensions})(>|,|$)")
        set_source_files_properties(${generated} TARGET_DIRECTORY ${target}
                                    PROPERTIES LANGUAGE CXX)
        break()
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
    set(key "${CMAKE_${language}_COMPILER};${CMAKE_${language}_FLAGS}")
    if(NOT "${_BINLIST_EMBED_INCBIN_${language}_KEY}" STREQUAL "${key}")
      set(dir "${CMAKE_BINARY_DIR}/CMakeFiles/binlist_embed_incbin")
      set(marker "binlist_embed places these bytes with .incbin")
      file(WRITE "${dir}/marker.bin" "${marker}")
      string(LENGTH "${marker}" length)
      _binlist_embed_incbin(text binlist_embed_check "${dir}/marker.bin" 0 ${length} TRUE 16 ""
                            "" "")
      set(suffix c)
      if(language STREQUAL "CXX")
        set(suffix cpp)
      endif()
      file(WRITE "${dir}/check.${suffix}" "${text}")
      set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
      try_compile(compiled "${dir}/${language}" SOURCES "${dir}/check.${suffix}"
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

# _binlist_embed_split_attributes(<text> <declaration_var> <size_var>):
# from the attributes <text> of an array's definition, sets
# <declaration_var> to those of its declaration, which has no use for
# used and retain (GCC and Clang warn of them there), and <size_var> to
# those that <symbol>_size takes as well: visibility, dllexport and
# dllimport. Only the items of __attribute__((...)) are told apart; any
# other text goes to the declaration as it is.
function(_binlist_embed_split_attributes text declaration_var size_var)
  set(declaration "")
  set(size "")
  set(rest "${text}")
  while(rest MATCHES "__attribute(__)?[ \t]*\\([ \t]*\\(")
    set(opening "${CMAKE_MATCH_0}")
    string(FIND "${rest}" "${opening}" at)
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(APPEND declaration "${before}")
    string(LENGTH "${opening}" skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    # The items, up to the ')' that closes the inner parenthesis; the
    # parentheses pair (_binlist_embed_attributes), and '"' opens and
    # closes a string.
    string(LENGTH "${rest}" length)
    set(depth 0)
    set(quoted FALSE)
    set(item "")
    set(items "")
    set(k 0)
    while(k LESS length)
      string(SUBSTRING "${rest}" ${k} 1 c)
      math(EXPR k "${k} + 1")
      if(c STREQUAL "\"")
        if(quoted)
          set(quoted FALSE)
        else()
          set(quoted TRUE)
        endif()
      elseif(NOT quoted AND c STREQUAL "(")
        math(EXPR depth "${depth} + 1")
      elseif(NOT quoted AND c STREQUAL ")")
        if(depth EQUAL 0)
          list(APPEND items "${item}")
          break()
        endif()
        math(EXPR depth "${depth} - 1")
      elseif(NOT quoted AND depth EQUAL 0 AND c STREQUAL ",")
        list(APPEND items "${item}")
        set(item "")
        continue()
      endif()
      string(APPEND item "${c}")
    endwhile()
    # Past the closing "))".
    string(SUBSTRING "${rest}" ${k} -1 rest)
    string(REGEX REPLACE "^[ \t]*\\)" "" rest "${rest}")
    set(kept "")
    set(sized "")
    foreach(item IN LISTS items)
      string(STRIP "${item}" item)
      string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" word "${item}")
      string(REGEX REPLACE "^__(.*)__$" "\\1" word "${word}")
      if(word MATCHES "^(used|retain)$")
        continue()
      endif()
      list(APPEND kept "${item}")
      if(word MATCHES "^(visibility|dllexport|dllimport)$")
        list(APPEND sized "${item}")
      endif()
    endforeach()
    if(kept)
      list(JOIN kept ", " kept)
      string(APPEND declaration "__attribute__((${kept}))")
    endif()
    if(sized)
      list(JOIN sized ", " sized)
      string(APPEND size "__attribute__((${sized})) ")
    endif()
  endwhile()
  string(APPEND declaration "${rest}")
  string(REGEX REPLACE "[ \t]+" " " declaration "${declaration}")
  string(STRIP "${declaration}" declaration)
  if(NOT declaration STREQUAL "")
    string(APPEND declaration " ")
  endif()
  set(${declaration_var} "${declaration}" PARENT_SCOPE)
  set(${size_var} "${size}" PARENT_SCOPE)
endfunction()

# _binlist_embed_report(): says, in one configure line, which route each
# target that embeds got, with the NAMEs that another route took and why.
function(_binlist_embed_report)
  get_property(targets GLOBAL PROPERTY BINLIST_EMBED_TARGETS)
  set(parts "")
  foreach(target IN LISTS targets)
    get_property(routes TARGET ${target} PROPERTY BINLIST_EMBED_ROUTES)
    set(incbin 0)
    set(listed "")
    set(whys "")
    foreach(entry IN LISTS routes)
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 name)
      list(GET entry 1 why)
      if(why STREQUAL "")
        math(EXPR incbin "${incbin} + 1")
      else()
        list(APPEND listed "${name}")
        list(APPEND whys "${why}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES whys)
    list(JOIN whys ", " whys)
    list(JOIN listed " " listed)
    if(listed STREQUAL "")
      list(APPEND parts "${target} .incbin")
    elseif(incbin EQUAL 0)
      list(APPEND parts "${target} listing (${whys})")
    else()
      list(APPEND parts "${target} .incbin, listing for ${listed} (${whys})")
    endif()
  endforeach()
  list(JOIN parts "; " parts)
  message(STATUS "binlist_embed routes: ${parts}")
endfunction()

# binlist_embed_include_directory(<target> <variable>): sets <variable>
# to the directory that holds binlist/<name>.h of every call for <target>
# (with $<CONFIG> in it under a multi-configuration generator), to install
# the headers of PUBLIC calls with the target:
#   binlist_embed_include_directory(assets dir)
#   install(DIRECTORY "${dir}/binlist" DESTINATION include FILES_MATCHING PATTERN "*.h")
function(binlist_embed_include_directory target variable)
  if(NOT ARGC EQUAL 2)
    message(FATAL_ERROR "usage: binlist_embed_include_directory(<target> <variable>)")
  endif()
  if(TARGET ${target})
    get_target_property(aliased ${target} ALIASED_TARGET)
    if(aliased)
      set(target ${aliased})
    endif()
    get_property(made TARGET ${target} PROPERTY BINLIST_EMBED_INCLUDE_DIR)
  endif()
  if(NOT made)
    message(FATAL_ERROR "binlist_embed_include_directory: ${target} is no target that "
                        "binlist_embed was called for")
  endif()
  set(${variable} "${made}" PARENT_SCOPE)
endfunction()

function(binlist_embed target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "IMAGE;TEXT;PUBLIC;PRIVATE"
                        "NAME;INPUT;SYMBOL;ALIGN;SECTION" "DEPENDS;ATTRIBUTES;INCLUDES")
  # An empty value after a keyword of one value is dropped by the parser:
  # found here.
  set(empty_value FALSE)
  math(EXPR last "${ARGC} - 1")
  foreach(k RANGE ${last})
    if(k GREATER 0 AND "${ARGV${k}}" MATCHES "^(NAME|INPUT|SYMBOL|ALIGN|SECTION)$")
      math(EXPR next "${k} + 1")
      if(next GREATER last)
        set(empty_value TRUE)
      elseif("${ARGV${next}}" STREQUAL "")
        set(empty_value TRUE)
      endif()
    endif()
  endforeach()
  if(arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES OR empty_value OR NOT arg_NAME
     OR NOT arg_INPUT OR (arg_PUBLIC AND arg_PRIVATE))
    message(FATAL_ERROR "usage: binlist_embed(<target> NAME <name> INPUT <file> [IMAGE] "
                        "[TEXT] [PUBLIC|PRIVATE] [SYMBOL <c_identifier>] [ALIGN <bytes>] "
                        "[SECTION <name>] [ATTRIBUTES <text>...] [INCLUDES <header>...] "
                        "[DEPENDS <file or target>...])")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "binlist_embed: ${target} is not a target")
  endif()
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    message(FATAL_ERROR "binlist_embed: ${target} is not a program or library built here")
  endif()
  set(name ${arg_NAME})
  set(symbol ${name})
  set(symbol_is "NAME")
  if(DEFINED arg_SYMBOL)
    set(symbol ${arg_SYMBOL})
    set(symbol_is "SYMBOL")
  endif()
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "binlist_embed: NAME ${name} is not a C identifier")
  endif()
  if(NOT symbol MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "binlist_embed: SYMBOL ${symbol} is not a C identifier")
  endif()
  _binlist_embed_keyword(keyword ${symbol})
  if(keyword)
    message(FATAL_ERROR "binlist_embed: ${symbol_is} ${symbol} is a C or C++ keyword")
  endif()
  # Names that begin with an underscore at file scope, and names that hold
  # two underscores, are the compiler's and the C library's (__LINE__,
  # _Pragma, _start); main is the program's entry.
  if(symbol MATCHES "^_|__|^main$")
    message(FATAL_ERROR "binlist_embed: ${symbol_is} ${symbol} is reserved in C and C++")
  endif()

  # Where the array goes, put on its definition (SECTION alone) and on its
  # declaration, as GCC and Clang take attributes in every C and C++ mode.
  set(attributes "")
  if(DEFINED arg_ALIGN)
    set(align "${arg_ALIGN}")
    set(power FALSE)
    if(align MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$" AND
       align LESS_EQUAL 268435456)
      math(EXPR power "${align} & (${align} - 1)")
      if(power EQUAL 0)
        set(power TRUE)
      endif()
    endif()
    if(NOT power STREQUAL "TRUE")
      message(FATAL_ERROR "binlist_embed: ALIGN ${align} is not a power of two from 1 to "
                          "268435456")
    endif()
    string(APPEND attributes "__attribute__((__aligned__(${align}))) ")
  endif()
  set(definition_attributes "${attributes}")
  set(size_attributes "")
  if(DEFINED arg_ATTRIBUTES)
    list(JOIN arg_ATTRIBUTES " " text)
    _binlist_embed_attributes("${text}")
    string(APPEND definition_attributes "${text} ")
    _binlist_embed_split_attributes("${text}" declared size_attributes)
    string(APPEND attributes "${declared}")
  endif()
  set(includes "")
  foreach(header IN LISTS arg_INCLUDES)
    if(NOT header MATCHES "^(<[^<>\"|]+>|\"[^<>\"|]+\")$" OR header MATCHES "[\n\r]")
      message(FATAL_ERROR "binlist_embed: INCLUDES ${header} is not a header name in <> or "
                          "\"\"")
    endif()
    list(APPEND includes "${header}")
  endforeach()
  list(JOIN includes "|" includes)
  if(DEFINED arg_SECTION)
    if(NOT arg_SECTION MATCHES "^[._A-Za-z][._$A-Za-z0-9]*(,[._A-Za-z][._$A-Za-z0-9]*)?$")
      message(FATAL_ERROR "binlist_embed: SECTION ${arg_SECTION} is not a section name: a "
                          "letter, '_' or '.', then letters, digits, '_', '.' or '$' (and "
                          "for Mach-O, a segment and a section: __DATA,name)")
    endif()
    string(APPEND definition_attributes "__attribute__((__section__(\"${arg_SECTION}\"))) ")
  endif()

  get_property(used TARGET ${target} PROPERTY BINLIST_EMBED_NAME_${name})
  if(used)
    message(FATAL_ERROR "binlist_embed: NAME ${name} is used twice in target ${target}")
  endif()
  set_property(TARGET ${target} PROPERTY BINLIST_EMBED_NAME_${name} TRUE)
  _binlist_embed_claim(${target} ${symbol} "the array of NAME ${name}")
  _binlist_embed_claim(${target} ${symbol}_size "the size of NAME ${name}")

  set(program RAWARRAY)
  if(arg_IMAGE)
    set(program IMGARRAY)
  endif()
  _binlist_embed_program(program ${program})

  # A relative INPUT is found as add_custom_command finds a relative
  # DEPENDS: an output of a custom command of this directory, a file of
  # the source directory, or else a file of the binary directory. One
  # given by a generator expression is taken as it is, a full path once
  # evaluated.
  set(input "${arg_INPUT}")
  set(looked "")
  if(NOT input MATCHES "\\$<")
    if(IS_ABSOLUTE "${input}")
      set(looked "${input}")
    else()
      set(looked "${CMAKE_CURRENT_SOURCE_DIR}/${input} and ${CMAKE_CURRENT_BINARY_DIR}/${input}")
      get_source_file_property(generated "${CMAKE_CURRENT_BINARY_DIR}/${input}" GENERATED)
      if(NOT generated AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${input}")
        set(input "${CMAKE_CURRENT_SOURCE_DIR}/${input}")
      else()
        set(input "${CMAKE_CURRENT_BINARY_DIR}/${input}")
      endif()
    endif()
    cmake_path(NORMAL_PATH input)
    if(IS_DIRECTORY "${input}")
      message(FATAL_ERROR "binlist_embed: INPUT ${arg_INPUT} of NAME ${name} is a directory: "
                          "${input}")
    endif()
  endif()
  # The path goes into C comments, which "*/" would end and in which "/*"
  # is warned of.
  string(REPLACE "/*" "/\\*" shown "${input}")
  string(REPLACE "*/" "*\\/" shown "${shown}")

  # What the build makes goes to a directory of each configuration, so
  # that switching between them lists nothing again.
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/binlist_embed/${target}")
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi)
    set(made "${dir}/$<CONFIG>/include")
  else()
    set(made "${dir}/include")
  endif()

  # The route: .incbin where the compilers take it, the listing where they
  # do not, where asked for, and with ATTRIBUTES, whose effect on a
  # definition (a section, a visibility, used) only the compiler gives.
  set(route incbin)
  set(why "")
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31
         controls)
  if(BINLIST_EMBED_LISTING)
    set(why "BINLIST_EMBED_LISTING")
  elseif(DEFINED arg_ATTRIBUTES)
    set(why "ATTRIBUTES")
  elseif(NOT input MATCHES "\\$<" AND input MATCHES "[${controls}]")
    set(why "a control character in the path")
  else()
    _binlist_embed_incbin_route(works)
    if(NOT works STREQUAL "TRUE")
      set(why "${works}")
    endif()
  endif()
  if(why)
    set(route listing)
  endif()
  set(listing "${made}/binlist/${name}.inc")
  set(header "${made}/binlist/${name}.h")

  # The listing declares "unsigned char xxxxxx[N] = {...};": the name is
  # given to it by the preprocessor and "const" is put in front of it. The
  # source is C++ where the target has C++ sources, or where C is not
  # enabled, so that the target's C++ options and precompiled headers meet
  # C++ alone; C otherwise. The target's sources are looked at once, when
  # the top directory is read to the end (_binlist_embed_finish).
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if("C" IN_LIST languages)
    set(source "${dir}/${name}.c")
  else()
    set(source "${dir}/${name}.cpp")
  endif()
  get_property(known TARGET ${target} PROPERTY BINLIST_EMBED_DIR SET)
  if(NOT known)
    set_property(TARGET ${target} PROPERTY BINLIST_EMBED_DIR "${dir}")
    set_property(TARGET ${target} PROPERTY BINLIST_EMBED_INCLUDE_DIR "${made}")
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL _binlist_embed_finish [==[${target}]==])")
    get_property(reported GLOBAL PROPERTY BINLIST_EMBED_TARGETS SET)
    if(NOT reported)
      cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL _binlist_embed_report)")
    endif()
    set_property(GLOBAL APPEND PROPERTY BINLIST_EMBED_TARGETS ${target})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY BINLIST_EMBED_ROUTES "${name}|${why}")
  set_property(TARGET ${target} APPEND PROPERTY BINLIST_EMBED_GENERATED "${source}")
  # An INPUT that is not there yet must be made by a custom command,
  # perhaps one defined after this call; or by what DEPENDS names.
  if(looked AND NOT arg_DEPENDS AND NOT EXISTS "${input}")
    set_property(TARGET ${target} APPEND PROPERTY BINLIST_EMBED_PENDING ${name})
    set_target_properties(${target} PROPERTIES BINLIST_EMBED_INPUT_${name} "${input}"
                          BINLIST_EMBED_GIVEN_${name} "${arg_INPUT}"
                          BINLIST_EMBED_LOOKED_${name} "${looked}"
                          BINLIST_EMBED_FROM_${name} "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(size "sizeof ${symbol}")
  if(arg_TEXT)
    set(size "sizeof ${symbol} - 1")
  endif()
  # The source says how the bytes are made, so that it changes, and the
  # listing is made again, when that does.
  set(how "${route}")
  foreach(option TEXT ALIGN SECTION)
    if(arg_${option})
      string(APPEND how " ${option} ${arg_${option}}")
    endif()
  endforeach()
  if(includes)
    string(APPEND how " INCLUDES ${includes}")
  endif()
  string(REPLACE "*/" "*\\/" how "${how}")
  if(route STREQUAL "incbin")
    set(definition "#include \"binlist/@name@.inc\"")
  else()
    set(definition "#define xxxxxx @symbol@
@definition_attributes@const
#include \"binlist/@name@.inc\"
#undef xxxxxx")
  endif()
  file(CONFIGURE OUTPUT "${source}" @ONLY CONTENT
"/* Generated by binlist_embed from @shown@ (@how@). */
#include \"binlist/@name@.h\"

${definition}

@size_attributes@const unsigned long @symbol@_size = @size@;
")

  set(run "${CMAKE_COMMAND}" "-DPROGRAM=${program}" "-DINPUT=${input}" "-DINCLUDE=${made}"
          "-DNAME=${name}" "-DSYMBOL=${symbol}" "-DROUTE=${route}" "-DIMAGE=${arg_IMAGE}" "-DTEXT=${arg_TEXT}"
          "-DATTRIBUTES=${attributes}" "-DSIZE_ATTRIBUTES=${size_attributes}"
          "-DINCLUDES=${includes}" "-DALIGN=${arg_ALIGN}" "-DSECTION=${arg_SECTION}"
          "-DVISIBILITY_C=$<TARGET_PROPERTY:${target},C_VISIBILITY_PRESET>"
          "-DVISIBILITY_CXX=$<TARGET_PROPERTY:${target},CXX_VISIBILITY_PRESET>"
          -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BinlistEmbedRun.cmake")
  # Ninja makes a byproduct that is missing again, and compiles what
  # includes the header only when the header changed. Make has no rule for
  # a byproduct: there the header is the output of a rule of its own, run
  # when it is missing, which the listing depends on.
  set(byproducts BYPRODUCTS "${header}")
  set(header_depends "")
  if(CMAKE_GENERATOR MATCHES "Makefiles|WMake")
    set(byproducts "")
    set(header_depends "${header}")
    add_custom_command(OUTPUT "${header}" COMMAND ${run}
                       COMMENT "Listing ${arg_INPUT} as ${name}" VERBATIM)
  endif()
  add_custom_command(OUTPUT "${listing}"
                     ${byproducts}
                     COMMAND ${run}
                     DEPENDS "${input}" ${program_DEPENDS} ${arg_DEPENDS} "${source}"
                             ${header_depends}
                             "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BinlistEmbedRun.cmake"
                     COMMENT "Listing ${arg_INPUT} as ${name}"
                     VERBATIM)

  # Not in a unity build: a new file would compile every source joined
  # with it again.
  set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                                         SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE "${source}")
  if(arg_PUBLIC)
    # The dependents of the target in this build see the headers as well;
    # an install of the target takes them from
    # binlist_embed_include_directory.
    target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${made}>")
  else()
    target_include_directories(${target} PRIVATE "${made}")
  endif()
  # A rule is part of the targets of its own directory alone: from
  # another directory, a target of this one makes the listing first.
  get_target_property(home ${target} BINARY_DIR)
  if(home STREQUAL CMAKE_CURRENT_BINARY_DIR)
    target_sources(${target} PRIVATE "${listing}")
  else()
    # A NAME holds no dot, so no two of these names are the same.
    add_custom_target(binlist_embed.${target}.${name} DEPENDS "${listing}")
    add_dependencies(${target} binlist_embed.${target}.${name})
  endif()
  # The compiler's dependency file has the .inc as well, but only from the
  # first compile on; OBJECT_DEPENDS takes no $<CONFIG>. The .inc is made
  # again whenever the file changes, so in either route the object is
  # compiled again after it, and a file placed by .incbin is a dependency
  # of its object though no compiler's dependency file names it.
  if(NOT multi)
    set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                                PROPERTIES OBJECT_DEPENDS "${listing}")
  endif()
endfunction()

cmake_policy(POP)
