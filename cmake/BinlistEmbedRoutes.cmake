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
      _binlist_embed_incbin(text binlist_embed_check "${dir}/marker.bin" 0 ${length} 0 TRUE 16
                            "" "" "" "")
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

cmake_policy(POP)
