
set(BINLIST_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
# Stack protector, _FORTIFY_SOURCE, format checks, and no build path in the
# programs; a relocation table that is read-only and bound at start.
set(BINLIST_HARDENING_FLAGS -fstack-protector-strong -Wformat -Werror=format-security
    -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
set(BINLIST_HARDENING_LINK_FLAGS -Wl,-z,relro -Wl,-z,now)
# The flags a distribution gives in the environment (dpkg-buildflags,
# kept in BINLIST_ENV_*): CMake takes CXXFLAGS and LDFLAGS by itself, but
# puts them before a target's own options, and does not read CPPFLAGS.
# They are given again after the project's hardening, so that the
# distribution's choice wins.
# Each as one group (SHELL:), which CMake does not thin out against the
# same options given before; a level of _FORTIFY_SOURCE of the
# distribution's replaces the project's.
set(binlist_env_compile_flags "")
set(binlist_env_link_flags "")
string(STRIP "${BINLIST_ENV_CPPFLAGS} ${BINLIST_ENV_CXXFLAGS}" binlist_flags)
if(binlist_flags MATCHES "-D_FORTIFY_SOURCE")
  set(binlist_flags "-U_FORTIFY_SOURCE ${binlist_flags}")
endif()
if(binlist_flags)
  set(binlist_env_compile_flags "SHELL:${binlist_flags}")
endif()
string(STRIP "${BINLIST_ENV_LDFLAGS}" binlist_flags)
if(binlist_flags)
  set(binlist_env_link_flags "SHELL:${binlist_flags}")
endif()

# The settings every target of the project shares: standard C++20 without
# extensions, the warnings, and the sanitizers or the hardening when they
# are asked for.
function(binlist_settings target)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                         $<$<BOOL:${BINLIST_WERROR}>:-Werror>)
  # Debug information, where there is any, that valgrind reads: Debian 12's
  # (3.19) cannot read clang 14's default DWARF 5.
  target_compile_options(${target} PRIVATE
                         $<$<CXX_COMPILER_ID:Clang>:-fdebug-default-version=4>)
  get_target_property(type ${target} TYPE)
  if(BINLIST_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(BINLIST_SANITIZE)
    target_compile_options(${target} PRIVATE ${BINLIST_SANITIZER_FLAGS})
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${BINLIST_SANITIZER_FLAGS})
    endif()
  endif()
  if(BINLIST_HARDENING)
    target_compile_options(${target} PRIVATE ${BINLIST_HARDENING_FLAGS})
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${BINLIST_HARDENING_LINK_FLAGS})
    endif()
  endif()
  target_compile_options(${target} PRIVATE ${binlist_env_compile_flags})
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE ${binlist_env_link_flags})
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
