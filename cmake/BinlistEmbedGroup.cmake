# binlist_embed_group(<target> NAME <name> DIRECTORY <dir>
#                     [RECURSIVE] [GLOB <pattern>...] [FILES <path>...]
#                     [IMAGE] [TEXT] [EXPORT] [PUBLIC|PRIVATE]
#                     [ALIGN <bytes>] [SECTION <name>] [DEPENDS <file or target>...])
#
# Adds to <target> every file of <dir> (with RECURSIVE, of its
# subdirectories too) that a GLOB pattern matches, or with none every file
# that is neither hidden nor a backup; or with FILES the files listed, by
# their paths relative to <dir>. binlist-embed walks the directory at
# build time, so a file added or removed is seen by the next build (its
# dependency file names every directory it read). It writes the files'
# bytes one after another into one file, which binlist_embed embeds as
# the asset <name>_bytes by the target's route, the index of the group
# (a C source the target compiles) and the header <binlist/<name>.h>,
# which declares the lookups, and each file's array and size under the C
# name <name>_<path encoded>. IMAGE, TEXT and ALIGN apply to each file,
# SECTION and EXPORT to the group's bytes and its lookups.
include_guard(GLOBAL)
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

function(binlist_embed_group target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RECURSIVE;IMAGE;TEXT;EXPORT;PUBLIC;PRIVATE"
                        "NAME;DIRECTORY;ALIGN;SECTION" "GLOB;FILES;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES OR NOT arg_NAME
     OR NOT arg_DIRECTORY OR (arg_PUBLIC AND arg_PRIVATE)
     OR (arg_FILES AND (arg_RECURSIVE OR arg_GLOB)))
    message(FATAL_ERROR "usage: binlist_embed_group(<target> NAME <name> DIRECTORY <dir> "
                        "[RECURSIVE] [GLOB <pattern>...] | [FILES <path>...] [IMAGE] [TEXT] "
                        "[EXPORT] [PUBLIC|PRIVATE] [ALIGN <bytes>] [SECTION <name>] "
                        "[DEPENDS <file or target>...])")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "binlist_embed_group: ${target} is not a target")
  endif()
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  set(name "${arg_NAME}")
  if(NOT name MATCHES "^[A-Za-z][A-Za-z0-9_]*$" OR name MATCHES "__|_$")
    message(FATAL_ERROR "binlist_embed_group: NAME ${name} is not a C identifier that "
                        "begins with a letter, with no '__' and no '_' at its end")
  endif()
  _binlist_embed_keyword(keyword ${name})
  if(keyword OR name STREQUAL "main")
    message(FATAL_ERROR "binlist_embed_group: NAME ${name} is a C or C++ keyword")
  endif()
  set(directory "${arg_DIRECTORY}")
  cmake_path(ABSOLUTE_PATH directory BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  if(NOT IS_DIRECTORY "${directory}")
    message(FATAL_ERROR "binlist_embed_group: DIRECTORY ${arg_DIRECTORY} of NAME ${name} is "
                        "no directory: ${directory}")
  endif()
  string(REGEX REPLACE "(.)/$" "\\1" directory "${directory}")
  _binlist_embed_tool(tool)
  if(NOT tool)
    message(FATAL_ERROR "binlist_embed_group: NAME ${name} needs binlist-embed, and ${tool_WHY}")
  endif()

  # The group's bytes: one asset, of the target's route.
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/binlist_embed/${target}/group")
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi)
    set(dir "${dir}/$<CONFIG>")
  endif()
  set(bytes "${dir}/${name}.bin")
  set(keep "")
  foreach(option ALIGN SECTION)
    if(DEFINED arg_${option})
      list(APPEND keep ${option} "${arg_${option}}")
    endif()
  endforeach()
  foreach(option EXPORT PUBLIC PRIVATE)
    if(arg_${option})
      list(APPEND keep ${option})
    endif()
  endforeach()
  get_property(used TARGET ${target} PROPERTY BINLIST_EMBED_NAME_${name})
  if(used)
    message(FATAL_ERROR "binlist_embed_group: NAME ${name} is used twice in target ${target}")
  endif()
  set_property(TARGET ${target} PROPERTY BINLIST_EMBED_NAME_${name} TRUE)
  binlist_embed(${target} NAME ${name}_bytes INPUT "${bytes}" ${keep})
  get_target_property(made ${target} BINLIST_EMBED_INCLUDE_DIR)
  set(header "${made}/binlist/${name}.h")
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if("C" IN_LIST languages)
    set(index "${dir}/${name}_index.c")
  else()
    set(index "${dir}/${name}_index.cpp")
  endif()

  set(options --group ${name} --dir "${directory}")
  _binlist_embed_tool_options(options RECURSIVE IMAGE TEXT EXPORT)
  foreach(pattern IN LISTS arg_GLOB)
    list(APPEND options "--glob=${pattern}")
  endforeach()
  foreach(file IN LISTS arg_FILES)
    list(APPEND options "--file=${file}")
  endforeach()
  add_custom_command(OUTPUT "${bytes}" "${index}" "${header}"
                     COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}" "${made}/binlist"
                     COMMAND ${tool} ${options} --bytes "${bytes}" --index-source "${index}"
                             --index-header "${header}" --depfile "${dir}/${name}.d"
                     DEPENDS ${tool_DEPENDS} ${arg_DEPENDS}
                     DEPFILE "${dir}/${name}.d"
                     COMMENT "Embedding the files of ${arg_DIRECTORY} as ${name}"
                     VERBATIM)
  set_source_files_properties("${index}" TARGET_DIRECTORY ${target}
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                                         SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE "${index}")
  if(arg_EXPORT)
    target_compile_definitions(${target} PRIVATE BINLIST_EMBED_EXPORTS_${name})
  endif()
  # The group is made before anything of the target: its bytes are the
  # input of the rules that embed them, which make would otherwise run
  # first (a header of the object route is a rule of its own there). A
  # rule is part of the targets of its own directory alone, so this target
  # also makes it for a target of another directory.
  get_target_property(home ${target} BINARY_DIR)
  if(home STREQUAL CMAKE_CURRENT_BINARY_DIR)
    target_sources(${target} PRIVATE "${header}")
  endif()
  add_custom_target(binlist_embed.${target}.${name} DEPENDS "${bytes}" "${header}" "${index}")
  add_dependencies(${target} binlist_embed.${target}.${name})
endfunction()

cmake_policy(POP)
