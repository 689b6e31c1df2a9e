option(BINLIST_WERROR "Treat compiler warnings as errors" OFF)
option(BINLIST_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(BINLIST_FUZZ "Build the libFuzzer targets (clang only)" OFF)

set(BINLIST_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)

# The settings every target of the project shares: standard C++20 without
# extensions, the warnings, and the sanitizers when they are asked for.
function(binlist_settings target)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                         $<$<BOOL:${BINLIST_WERROR}>:-Werror>)
  if(BINLIST_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(BINLIST_SANITIZE)
    target_compile_options(${target} PRIVATE ${BINLIST_SANITIZER_FLAGS})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${BINLIST_SANITIZER_FLAGS})
    endif()
  endif()
endfunction()
