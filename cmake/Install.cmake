# Installation, the CMake package and the Debian and tar packages.
include(CMakePackageConfigHelpers)

get_property(BINLIST_PROGRAMS GLOBAL PROPERTY BINLIST_PROGRAMS)
install(TARGETS ${BINLIST_PROGRAMS} EXPORT binlistTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Lowercase names for the same programs, as relative symbolic links.
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/links")
foreach(program ${BINLIST_PROGRAMS})
  string(TOLOWER ${program} lower)
  file(CREATE_LINK ${program} "${CMAKE_CURRENT_BINARY_DIR}/links/${lower}" SYMBOLIC)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/links/${lower}" DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

file(GLOB manpages "${CMAKE_CURRENT_SOURCE_DIR}/man/*.1")
install(FILES ${manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(configdir ${CMAKE_INSTALL_LIBDIR}/cmake/binlist)
install(EXPORT binlistTargets NAMESPACE binlist:: DESTINATION ${configdir})
configure_package_config_file(cmake/binlistConfig.cmake.in
                              "${CMAKE_CURRENT_BINARY_DIR}/binlistConfig.cmake"
                              INSTALL_DESTINATION ${configdir})
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/binlistConfigVersion.cmake"
                                 COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/binlistConfig.cmake"
              "${CMAKE_CURRENT_BINARY_DIR}/binlistConfigVersion.cmake"
              cmake/BinlistEmbed.cmake
        DESTINATION ${configdir})

set(CPACK_PACKAGE_NAME binlist)
set(CPACK_PACKAGE_VENDOR "The binlist authors")
set(CPACK_PACKAGE_CONTACT "The binlist authors <binlist@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "binary file to C array and DB listing converters (MIT licence)")
set(CPACK_PACKAGE_DESCRIPTION
    "RAWARRAY, RAWDBLST, IMGARRAY and IMGDBLST turn the bytes of a file, or the image of a DOS MZ executable, into a C array of unsigned char or rows of assembler DB directives. Licence: MIT.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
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
