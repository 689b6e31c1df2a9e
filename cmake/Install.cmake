# Installation, the CMake package and the Debian and tar packages.
include(CMakePackageConfigHelpers)

get_property(BINLIST_PROGRAMS GLOBAL PROPERTY BINLIST_PROGRAMS)
# The build tool, installed beside the programs, with a man page of its own.
set(BINLIST_TOOLS binlist-embed)

# The packages' identity: name, version and summary are the project's.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VENDOR "The binlist authors")

# The documents a user of the programs reads: the README and, where the
# tree has them, the docs/ files on what a run leaves, on embedding and on
# the hosts.
set(BINLIST_DOCS README.md)
file(GLOB present CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/*.md")
foreach(doc reliability embedding hosts)
  if("${PROJECT_SOURCE_DIR}/docs/${doc}.md" IN_LIST present)
    list(APPEND BINLIST_DOCS docs/${doc}.md)
  endif()
endforeach()

if(WIN32)
  # Names are not case-sensitive on Windows, and it has no man: the
  # programs, README, the documents beside it and LICENSE, in a ZIP.
  install(TARGETS ${BINLIST_PROGRAMS} ${BINLIST_TOOLS} RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  list(REMOVE_ITEM BINLIST_DOCS README.md)
  if(BINLIST_DOCS)
    install(FILES ${BINLIST_DOCS} DESTINATION docs)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS ${BINLIST_PROGRAMS} ${BINLIST_TOOLS} EXPORT binlistTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cmake --install --strip, and the packages) also drops
# the sections that Debian's dh_strip drops.
if(CMAKE_OBJCOPY)
  foreach(program ${BINLIST_PROGRAMS} ${BINLIST_TOOLS})
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  endforeach()
endif()

# One man page documents all four programs; every other name of a page is
# a relative link to it. The build tool has a page of its own. The page and the Debian changelog take the
# version from project().
set(man "${CMAKE_CURRENT_BINARY_DIR}/man")
file(MAKE_DIRECTORY "${man}")
configure_file(man/RAWARRAY.1.in "${man}/RAWARRAY.1" @ONLY)
configure_file(man/binlist-embed.1.in "${man}/binlist-embed.1" @ONLY)
configure_file(cmake/deb/changelog.in "${man}/changelog" @ONLY)
install(FILES "${man}/RAWARRAY.1" "${man}/binlist-embed.1" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(case_links "")
foreach(program ${BINLIST_PROGRAMS})
  if(NOT program STREQUAL "RAWARRAY")
    file(CREATE_LINK RAWARRAY.1 "${man}/${program}.1" SYMBOLIC)
    install(FILES "${man}/${program}.1" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  string(TOLOWER ${program} lower)
  if(NOT lower STREQUAL program)
    list(APPEND case_links "${CMAKE_INSTALL_BINDIR}/${lower}>${program}"
                           "${CMAKE_INSTALL_MANDIR}/man1/${lower}.1>RAWARRAY.1")
  endif()
endforeach()
# The lowercase names of the programs and of their pages, as relative
# symbolic links, made only in a directory that tells the names apart: where
# names are not case-sensitive (macOS's file systems by default, a casefold
# directory), rawarray is RAWARRAY itself, found by either name, and a link
# made there would replace the program or the page with a link to itself.
# A probe file in the directory tells which it is.
install(CODE "set(binlist_case_links \"${case_links}\")")
install(CODE [[
  foreach(binlist_link IN LISTS binlist_case_links)
    string(REPLACE ">" ";" binlist_link "${binlist_link}")
    list(GET binlist_link 0 binlist_name)
    list(GET binlist_link 1 binlist_target)
    set(binlist_path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${binlist_name}")
    get_filename_component(binlist_dir "${binlist_path}" DIRECTORY)
    string(RANDOM LENGTH 12 ALPHABET abcdefghijklmnopqrstuvwxyz binlist_probe)
    string(TOUPPER "${binlist_dir}/.BINLIST-CASE-${binlist_probe}" binlist_upper)
    set(binlist_probe "${binlist_dir}/.binlist-case-${binlist_probe}")
    file(TOUCH "${binlist_probe}")
    if(EXISTS "${binlist_upper}")
      set(binlist_sensitive OFF)
    else()
      set(binlist_sensitive ON)
    endif()
    file(REMOVE "${binlist_probe}")
    if(binlist_sensitive)
      message(STATUS "Installing: ${binlist_path}")
      file(CREATE_LINK "${binlist_target}" "${binlist_path}" SYMBOLIC)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${binlist_path}")
    else()
      message(STATUS "Not installing: ${binlist_path}: the names of its directory are not case-sensitive")
    endif()
  endforeach()
]])

# The README, the documents beside it and the licence, as they are in the
# tree (the Debian package has them in Debian's form: CPackStage.cmake).
install(FILES ${BINLIST_DOCS} LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package is a tool of the build machine, the same for every target:
# in the data directory, where consumers of every architecture look (a
# multiarch libdir is searched by those of its own architecture alone).
set(configdir ${CMAKE_INSTALL_DATADIR}/cmake/binlist)
install(EXPORT binlistTargets NAMESPACE binlist:: DESTINATION ${configdir})
configure_package_config_file(cmake/binlistConfig.cmake.in
                              "${CMAKE_CURRENT_BINARY_DIR}/binlistConfig.cmake"
                              INSTALL_DESTINATION ${configdir})
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/binlistConfigVersion.cmake"
                                 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/binlistConfig.cmake"
              "${CMAKE_CURRENT_BINARY_DIR}/binlistConfigVersion.cmake"
              cmake/BinlistEmbed.cmake cmake/BinlistEmbedNames.cmake
              cmake/BinlistEmbedPrograms.cmake cmake/BinlistEmbedRoutes.cmake
              cmake/BinlistEmbedKind.cmake cmake/BinlistEmbedObjects.cmake
              cmake/BinlistEmbedIncbin.cmake cmake/BinlistEmbedRun.cmake
              cmake/BinlistEmbedGroup.cmake
              cmake/BinlistEmbedProbe.c
        DESTINATION ${configdir})
# binlist_DIR=<prefix>/<libdir>/cmake/binlist, as a consumer may name it,
# finds the package too: two files there read those of the data directory.
file(RELATIVE_PATH configrel "${CMAKE_INSTALL_FULL_LIBDIR}/cmake/binlist"
     "${CMAKE_INSTALL_FULL_DATADIR}/cmake/binlist")
foreach(file binlistConfig binlistConfigVersion)
  file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/libdir/${file}.cmake" @ONLY CONTENT
       "include(\"\${CMAKE_CURRENT_LIST_DIR}/@configrel@/@file@.cmake\")\n")
endforeach()
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/libdir/binlistConfig.cmake"
              "${CMAKE_CURRENT_BINARY_DIR}/libdir/binlistConfigVersion.cmake"
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/binlist)

# The list of every file the install put in place, each relative to the
# prefix, installed with them as <datadir>/binlist/installed-files (itself
# the last line): the uninstall reads it from the prefix, so it holds whatever
# was built, installed elsewhere or packaged since, which rewrite the
# build's install_manifest.txt. The last rule of the install, it sees the
# files of every rule before it. A staged install (DESTDIR) is a package's,
# which its package manager removes: it has no list, and no package has
# one (CPackStage.cmake).
install(CODE "set(binlist_datadir \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    set(binlist_list "${CMAKE_INSTALL_PREFIX}/${binlist_datadir}/binlist/installed-files")
    set(binlist_lines "")
    foreach(binlist_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES binlist_list)
      file(RELATIVE_PATH binlist_file "${CMAKE_INSTALL_PREFIX}" "${binlist_file}")
      string(APPEND binlist_lines "${binlist_file}\n")
    endforeach()
    message(STATUS "Installing: ${binlist_list}")
    file(WRITE "${binlist_list}" "${binlist_lines}")
    file(CHMOD "${binlist_list}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${binlist_list}")
  endif()
]])

# Every time stamp in the packages is that of the last commit, so that two
# package builds of one commit are the same to the byte; cpack asks git
# for it when it packages (CPackOptions.cmake), not every configure.
configure_file(cmake/CPackOptions.cmake.in "${CMAKE_CURRENT_BINARY_DIR}/CPackOptions.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/CPackOptions.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CPackStage.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CPackFinish.cmake")
# What CPackStage.cmake reads: the install's directories, and the Debian
# package's copyright file and changelog.
set(CPACK_BINLIST_DATADIR "${CMAKE_INSTALL_DATADIR}")
set(CPACK_BINLIST_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_BINLIST_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_BINLIST_COPYRIGHT "${PROJECT_SOURCE_DIR}/cmake/deb/copyright")
set(CPACK_BINLIST_CHANGELOG "${man}/changelog")

# Maintainer stays a placeholder, and no Homepage is set, until the project
# has a real address and a home page.
set(CPACK_PACKAGE_CONTACT "The binlist authors <binlist@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION
    "RAWARRAY, RAWDBLST, IMGARRAY and IMGDBLST turn the bytes of a file, or the
image of a single-segment DOS MZ executable, into a C array of unsigned char
or into rows of assembler DB directives, for embedding firmware, boot code,
icons or fonts in a build.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are read off the programs where dpkg-shlibdeps is there;
# the programs need the C library alone otherwise.
find_program(BINLIST_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BINLIST_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")
include(CPack)
