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

# Lowercase names for the same programs, as relative symbolic links. One
# man page documents all four programs; it is installed compressed, as
# Debian has it, and every other name is a relative link to it. The page
# and the changelog take the version from project().
find_program(BINLIST_GZIP gzip REQUIRED)
set(links "${CMAKE_CURRENT_BINARY_DIR}/links")
set(man "${CMAKE_CURRENT_BINARY_DIR}/man")
file(MAKE_DIRECTORY "${links}" "${man}")
set(page RAWARRAY.1.gz)
foreach(program ${BINLIST_PROGRAMS})
  string(TOLOWER ${program} lower)
  file(CREATE_LINK ${program} "${links}/${lower}" SYMBOLIC)
  install(FILES "${links}/${lower}" DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(name ${program} ${lower})
    if(NOT "${name}.1.gz" STREQUAL page)
      file(CREATE_LINK ${page} "${man}/${name}.1.gz" SYMBOLIC)
      install(FILES "${man}/${name}.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
endforeach()
configure_file(man/RAWARRAY.1.in "${man}/RAWARRAY.1" @ONLY)
configure_file(man/binlist-embed.1.in "${man}/binlist-embed.1" @ONLY)
configure_file(cmake/deb/changelog.in "${man}/changelog" @ONLY)

# binlist_gzip(<file> <output>): <output> is <file> compressed as Debian
# compresses documentation (gzip -9n: no name, no time stamp).
set(compressed "")
function(binlist_gzip file output)
  add_custom_command(OUTPUT "${output}" COMMAND ${BINLIST_GZIP} -9n -c "${file}" > "${output}"
                     DEPENDS "${file}" VERBATIM)
  set(compressed ${compressed} "${output}" PARENT_SCOPE)
endfunction()
binlist_gzip("${man}/RAWARRAY.1" "${man}/${page}")
binlist_gzip("${man}/binlist-embed.1" "${man}/binlist-embed.1.gz")
binlist_gzip("${man}/changelog" "${man}/changelog.gz")
install(FILES "${man}/${page}" "${man}/binlist-embed.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence is in the copyright file, in the form Debian reads, which is
# never compressed; the changelog always is, and every other document when
# it is over 4 KiB. A document's size is looked at again when it changes.
set(docfiles cmake/deb/copyright "${man}/changelog.gz")
foreach(doc IN LISTS BINLIST_DOCS)
  set(doc "${PROJECT_SOURCE_DIR}/${doc}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${doc}")
  file(SIZE "${doc}" bytes)
  if(bytes GREATER 4096)
    get_filename_component(name "${doc}" NAME)
    binlist_gzip("${doc}" "${man}/${name}.gz")
    list(APPEND docfiles "${man}/${name}.gz")
  else()
    list(APPEND docfiles "${doc}")
  endif()
endforeach()
add_custom_target(binlist_docs ALL DEPENDS ${compressed})
install(FILES ${docfiles} DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
# files of every rule before it.
install(CODE "set(binlist_datadir \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  # The files are listed with DESTDIR before them or without it (as
  # cpack's staging installs list them).
  set(binlist_list "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${binlist_datadir}/binlist/installed-files")
  set(binlist_lines "")
  foreach(binlist_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES binlist_list)
    string(LENGTH "$ENV{DESTDIR}" binlist_length)
    string(SUBSTRING "${binlist_file}" 0 ${binlist_length} binlist_start)
    if(binlist_length AND binlist_start STREQUAL "$ENV{DESTDIR}")
      string(SUBSTRING "${binlist_file}" ${binlist_length} -1 binlist_file)
    endif()
    file(RELATIVE_PATH binlist_file "${CMAKE_INSTALL_PREFIX}" "${binlist_file}")
    string(APPEND binlist_lines "${binlist_file}\n")
  endforeach()
  message(STATUS "Installing: ${binlist_list}")
  file(WRITE "${binlist_list}" "${binlist_lines}")
  file(CHMOD "${binlist_list}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${binlist_list}")
]])

# Every time stamp in the packages is that of the last commit, so that two
# package builds of one commit are the same to the byte; cpack asks git
# for it when it packages (CPackOptions.cmake), not every configure.
configure_file(cmake/CPackOptions.cmake.in "${CMAKE_CURRENT_BINARY_DIR}/CPackOptions.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/CPackOptions.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CPackFinish.cmake")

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
