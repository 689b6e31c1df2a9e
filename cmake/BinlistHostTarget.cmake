# Whether binlist's programs are built for the build's target: sets
# BINLIST_TARGET_PROGRAMS, and enables C++ where it is on. They run on
# Linux, Windows, macOS and the BSDs, and are C++20. A project that takes
# binlist in for another target (firmware for a microcontroller, with no
# operating system) or with a C++ compiler that has no C++20 (avr-g++)
# gets no program built for it: binlist_embed then builds the two it runs for the
# build machine alone (BINLIST_EMBED_HOST_ONLY). Built by itself, binlist
# always builds its programs, and a target they cannot be built for fails
# there as it would.
# Included at the top of binlist's CMakeLists.txt: a language is enabled
# at file scope only.
set(BINLIST_TARGET_PROGRAMS ON)
if(NOT PROJECT_IS_TOP_LEVEL)
  get_property(binlist_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT CMAKE_SYSTEM_NAME MATCHES "^(Linux|Windows|Darwin|FreeBSD|OpenBSD|NetBSD|DragonFly)$")
    set(BINLIST_TARGET_PROGRAMS OFF)
  elseif(NOT "CXX" IN_LIST binlist_languages)
    include(CheckLanguage)
    check_language(CXX)
    if(NOT CMAKE_CXX_COMPILER)
      set(BINLIST_TARGET_PROGRAMS OFF)
    endif()
  endif()
endif()
if(BINLIST_TARGET_PROGRAMS)
  enable_language(CXX)
  if(NOT PROJECT_IS_TOP_LEVEL AND NOT "cxx_std_20" IN_LIST CMAKE_CXX_COMPILE_FEATURES)
    set(BINLIST_TARGET_PROGRAMS OFF)
  endif()
endif()
if(NOT BINLIST_TARGET_PROGRAMS)
  message(STATUS "binlist: no programs for ${CMAKE_SYSTEM_NAME}; binlist_embed builds its "
                 "own for this machine")
  set_property(GLOBAL PROPERTY BINLIST_EMBED_HOST_ONLY TRUE)
endif()
