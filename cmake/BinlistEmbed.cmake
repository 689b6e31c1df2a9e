# binlist_embed(<target> NAME <name> INPUT <file> [IMAGE] [TEXT] [EXPORT] [PUBLIC|PRIVATE]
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
# Three routes place the bytes (BinlistEmbedRoutes.cmake). Where
# binlist-embed is there and writes the kind of object the project's
# compilers make (a probe compiled at configure says which), it writes
# each asset's object and header, one run for a target's calls in a
# directory, and the objects are linked as they are (object route). Where
# not, and for an OBJECT library or a call with INCLUDES, a top-level
# __asm__ places the file with .incbin where the compilers take it
# (.incbin route), its text naming the bytes' digest; otherwise, with
# ATTRIBUTES (which act on a definition only the compiler makes), and
# where BINLIST_EMBED_ROUTE or BINLIST_EMBED_LISTING asks for it, the
# listing is compiled (listing route). One configure line names each
# target's route and why. EXPORT exports the array and its size from a
# shared library.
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
set(BINLIST_EMBED_ROUTE auto CACHE STRING
    "The route of every binlist_embed call: auto (the object, else .incbin, else the listing), object, incbin or listing")
set_property(CACHE BINLIST_EMBED_ROUTE PROPERTY STRINGS auto object incbin listing)
option(BINLIST_EMBED_LISTING "binlist_embed compiles the listing whatever else works (BINLIST_EMBED_ROUTE listing)" OFF)

include("${CMAKE_CURRENT_LIST_DIR}/BinlistEmbedNames.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/BinlistEmbedPrograms.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/BinlistEmbedIncbin.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/BinlistEmbedKind.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/BinlistEmbedObjects.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/BinlistEmbedRoutes.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/BinlistEmbedGroup.cmake")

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
  cmake_parse_arguments(PARSE_ARGV 1 arg "IMAGE;TEXT;EXPORT;PUBLIC;PRIVATE"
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
                        "[TEXT] [EXPORT] [PUBLIC|PRIVATE] [SYMBOL <c_identifier>] [ALIGN <bytes>] "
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
  _binlist_embed_check_path("${arg_INPUT}" ${name})
  set(input "${arg_INPUT}")
  set(looked "")
  if(NOT input MATCHES "\\$<")
    if(CMAKE_HOST_WIN32)
      # A separator here, as every tool of the build takes it.
      string(REPLACE "\\" "/" input "${input}")
    endif()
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

  # The route: the object binlist-embed writes, .incbin, or the listing
  # (BinlistEmbedRoutes.cmake).
  _binlist_embed_choose_route(route why ${target} "${input}" "${arg_ATTRIBUTES}" "${arg_INCLUDES}")
  if(DEFINED arg_ALIGN)
    _binlist_embed_check_align("${arg_ALIGN}")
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
  set_property(TARGET ${target} APPEND PROPERTY BINLIST_EMBED_ROUTES "${name}|${route}|${why}")
  # An INPUT that is not there yet must be made by a custom command,
  # perhaps one defined after this call; or by what DEPENDS names.
  if(looked AND NOT arg_DEPENDS AND NOT EXISTS "${input}")
    set_property(TARGET ${target} APPEND PROPERTY BINLIST_EMBED_PENDING ${name})
    set_target_properties(${target} PROPERTIES BINLIST_EMBED_INPUT_${name} "${input}"
                          BINLIST_EMBED_GIVEN_${name} "${arg_INPUT}"
                          BINLIST_EMBED_LOOKED_${name} "${looked}"
                          BINLIST_EMBED_FROM_${name} "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(arg_EXPORT)
    # The header declares the array exported here, imported elsewhere.
    target_compile_definitions(${target} PRIVATE BINLIST_EMBED_EXPORTS_${symbol})
  endif()
  if(arg_PUBLIC)
    # The dependents of the target in this build see the headers as well;
    # an install of the target takes them from
    # binlist_embed_include_directory.
    target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${made}>")
  else()
    target_include_directories(${target} PRIVATE "${made}")
  endif()
  if(route STREQUAL "object")
    # Made with the target's other objects by one run of binlist-embed at
    # the end of this directory.
    set(options "")
    _binlist_embed_tool_options(options IMAGE TEXT EXPORT)
    if(DEFINED arg_SECTION)
      list(APPEND options --section ${arg_SECTION})
    endif()
    _binlist_embed_add_object(${target} "${name}" "${symbol}" "${input}" "${options}"
                              "${arg_DEPENDS}" "${dir}" "${made}")
    return()
  endif()
  set_property(TARGET ${target} APPEND PROPERTY BINLIST_EMBED_GENERATED "${source}")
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
  if(arg_EXPORT)
    set(size_attributes "BINLIST_EMBED_API_${symbol} ${size_attributes}")
    set(definition_attributes "BINLIST_EMBED_API_${symbol} ${definition_attributes}")
    string(APPEND how " EXPORT")
  endif()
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
          "-DEXPORT=${arg_EXPORT}"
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
  # Nor with LTO: the bytes would not be in the object before the link,
  # and GCC's LTO symbol table leaves out what top-level asm defines.
  set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                                         SKIP_UNITY_BUILD_INCLUSION ON)
  _binlist_embed_no_lto(no_lto_c C)
  _binlist_embed_no_lto(no_lto_cxx CXX)
  set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
               "$<$<COMPILE_LANGUAGE:C>:${no_lto_c}>" "$<$<COMPILE_LANGUAGE:CXX>:${no_lto_cxx}>")
  target_sources(${target} PRIVATE "${source}")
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
