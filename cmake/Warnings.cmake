option(BINLIST_WERROR "Treat compiler warnings as errors" OFF)

# Turns on the project's warnings for one target.
function(binlist_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                         $<$<BOOL:${BINLIST_WERROR}>:-Werror>)
endfunction()
