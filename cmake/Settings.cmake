
set(BINLIST_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
# Stack protector, _FORTIFY_SOURCE, format checks, and no build path in the
# programs; a relocation table that is read-only and bound at start.
set(BINLIST_HARDENING_FLAGS -fstack-protector-strong -Wformat -Werror=format-security
    -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
set(BINLIST_HARDENING_LINK_FLAGS -Wl,-z,relro -Wl,-z,now)
# The builder's flags: CMAKE_CXX_FLAGS (CXXFLAGS at the first configure)
# and those of the build type, BINLIST_CPPFLAGS, and at link time
# CMAKE_EXE_LINKER_FLAGS (LDFLAGS) and those of the build type. CMake puts
# them before a target's own options, where the project's option of the
# same kind would come later and win: so the project leaves out each
# option of its own whose kind the builder gives (binlist_option_kinds),
# and every flag stands once on a line, the builder's choice holding.

# binlist_option_kinds(<option> <out>): what <option> chooses, the same
# for every form of that choice: -D<macro> and -U<macro> name the macro;
# -f[no-]X and -W[no-]X, with any =value, name X (-fstack-protector-all
# is -fstack-protector's), -Werror=X the error X; every -O<level> is one
# kind; a linker's -z relro or norelro, now or lazy; anything else is
# itself.
function(binlist_option_kinds option out)
  set(kinds "")
  if(option MATCHES "^-Wl,(.*)$")
    string(REPLACE "," ";" words "${CMAKE_MATCH_1}")
    set(after_z OFF)
    foreach(word IN LISTS words)
      if(after_z OR word MATCHES "^-z.")
        string(REGEX REPLACE "^-z" "" word "${word}")
        string(REGEX REPLACE "^norelro$" "relro" word "${word}")
        string(REGEX REPLACE "^lazy$" "now" word "${word}")
        list(APPEND kinds "-z ${word}")
        set(after_z OFF)
      elseif(word STREQUAL "-z")
        set(after_z ON)
      else()
        list(APPEND kinds "${word}")
      endif()
    endforeach()
  elseif(option MATCHES "^-[DU]([A-Za-z_][A-Za-z0-9_]*)")
    set(kinds "macro ${CMAKE_MATCH_1}")
  elseif(option MATCHES "^-W(no-)?error=(.+)$")
    set(kinds "-Werror=${CMAKE_MATCH_2}")
  elseif(option MATCHES "^-f(no-)?stack-protector")
    set(kinds -fstack-protector)
  elseif(option MATCHES "^-([fW])(no-)?([^=]+)")
    set(kinds "-${CMAKE_MATCH_1}${CMAKE_MATCH_3}")
  elseif(option STREQUAL "-pedantic")
    set(kinds -Wpedantic)
  elseif(option MATCHES "^-O")
    set(kinds -O)
  else()
    set(kinds "${option}")
  endif()
  set(${out} "${kinds}" PARENT_SCOPE)
endfunction()

# binlist_own_options(<out> <given> <option>...): the <option>s of no kind
# that the flags <given> (a command line's text) choose.
function(binlist_own_options out given)
  separate_arguments(given UNIX_COMMAND "${given}")
  set(taken "")
  foreach(option IN LISTS given)
    binlist_option_kinds("${option}" kinds)
    list(APPEND taken ${kinds})
  endforeach()
  set(kept "")
  foreach(option IN LISTS ARGN)
    binlist_option_kinds("${option}" kinds)
    set(keep ON)
    foreach(kind IN LISTS kinds)
      if(kind IN_LIST taken)
        set(keep OFF)
      endif()
    endforeach()
    if(keep)
      list(APPEND kept "${option}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

string(TOUPPER "${CMAKE_BUILD_TYPE}" binlist_config)
set(binlist_given_compile "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${binlist_config}}")
set(binlist_given_link "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${binlist_config}}")
# BINLIST_CPPFLAGS, less the flags that CMAKE_CXX_FLAGS holds already (a
# distribution's build may give its CPPFLAGS in CXXFLAGS too), as one
# group, each word quoted: CMake would thin out words repeated between
# separate options, as in -I a -I b.
separate_arguments(binlist_words UNIX_COMMAND "${binlist_given_compile}")
separate_arguments(binlist_cppflags UNIX_COMMAND "${BINLIST_CPPFLAGS}")
set(binlist_cpp_group "")
foreach(binlist_word IN LISTS binlist_cppflags)
  if(NOT binlist_word IN_LIST binlist_words)
    string(REPLACE "\\" "\\\\" binlist_word "${binlist_word}")
    string(REPLACE "\"" "\\\"" binlist_word "${binlist_word}")
    string(APPEND binlist_cpp_group " \"${binlist_word}\"")
  endif()
endforeach()
if(binlist_cpp_group)
  set(binlist_cpp_group "SHELL:${binlist_cpp_group}")
endif()
string(APPEND binlist_given_compile " ${BINLIST_CPPFLAGS}")

# The settings every target of the project shares: standard C++20 without
# extensions, the warnings, and the sanitizers or the hardening when they
# are asked for, each option left out where the builder's flags choose
# the same; and BINLIST_CPPFLAGS.
function(binlist_settings target)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  get_target_property(type ${target} TYPE)
  set(compile -Wall -Wextra -Wpedantic)
  set(link "")
  if(BINLIST_WERROR)
    list(APPEND compile -Werror)
  endif()
  # Debug information, where there is any, that valgrind reads: Debian 12's
  # (3.19) cannot read clang 14's default DWARF 5.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND compile -fdebug-default-version=4)
  endif()
  if(BINLIST_FUZZ)
    list(APPEND compile -fsanitize=fuzzer-no-link)
  endif()
  if(BINLIST_SANITIZE)
    list(APPEND compile ${BINLIST_SANITIZER_FLAGS})
    list(APPEND link ${BINLIST_SANITIZER_FLAGS})
  endif()
  if(BINLIST_HARDENING)
    list(APPEND compile ${BINLIST_HARDENING_FLAGS})
    list(APPEND link ${BINLIST_HARDENING_LINK_FLAGS})
  endif()
  binlist_own_options(compile "${binlist_given_compile}" ${compile})
  target_compile_options(${target} PRIVATE ${compile} ${binlist_cpp_group})
  if(type STREQUAL "EXECUTABLE")
    binlist_own_options(link "${binlist_given_link}" ${link})
    target_link_options(${target} PRIVATE ${link})
  endif()
endfunction()

# binlist_notation(<target> <c|db>): builds <target> with one notation of
# the hex byte text and the listing writer that goes with it, the C array
# for "c" and DB rows for "db". BINLIST_DB_NOTATION tells the sources that
# need to know (tests, fuzz targets, benchmarks) which one they have.
function(binlist_notation target notation)
  if(NOT notation MATCHES "^(c|db)$")
    message(FATAL_ERROR "binlist_notation: ${notation} is not c or db")
  endif()
  target_link_libraries(${target} PRIVATE binlist_notation_${notation})
  target_compile_definitions(${target} PRIVATE
                             BINLIST_DB_NOTATION=$<STREQUAL:${notation},db>)
endfunction()
