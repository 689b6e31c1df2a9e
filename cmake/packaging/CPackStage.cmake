# Run by cpack on each package's staged tree, before it is packed.
#
# No package holds the install's list for its uninstall: a package is
# removed by its package manager.
#
# The Debian package has its files in Debian's form: every man page
# compressed (gzip -9n: no name, no time stamp) and each link to a page a
# link to the compressed page; in the documents' directory the licence in
# the copyright file, in the form Debian reads and never compressed, the
# changelog compressed, and every other document compressed when it is
# over 4 KiB.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
if(CPACK_GENERATOR STREQUAL "DEB")
  string(APPEND root "${CPACK_PACKAGING_INSTALL_PREFIX}")
endif()

# binlist_dir(<var> <dir>): the staged place of the install directory <dir>.
function(binlist_dir var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${CPACK_TEMPORARY_DIRECTORY}${dir}" PARENT_SCOPE)
  else()
    set(${var} "${root}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

binlist_dir(data "${CPACK_BINLIST_DATADIR}")
file(REMOVE "${data}/binlist/installed-files")
file(GLOB left "${data}/binlist/*")
if(NOT left AND IS_DIRECTORY "${data}/binlist")
  file(REMOVE "${data}/binlist")
endif()

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(gzip gzip)
if(NOT gzip)
  message(FATAL_ERROR "The Debian package needs gzip, for its man pages and documents")
endif()

# binlist_gzip(<file>): <file> replaced by <file>.gz.
function(binlist_gzip file)
  execute_process(COMMAND "${gzip}" -9n "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

binlist_dir(man "${CPACK_BINLIST_MANDIR}")
file(GLOB pages LIST_DIRECTORIES false "${man}/man*/*")
foreach(page IN LISTS pages)
  if(page MATCHES "\\.gz$")
    continue()
  elseif(IS_SYMLINK "${page}")
    file(READ_SYMLINK "${page}" target)
    file(REMOVE "${page}")
    file(CREATE_LINK "${target}.gz" "${page}.gz" SYMBOLIC)
  else()
    binlist_gzip("${page}")
  endif()
endforeach()

binlist_dir(doc "${CPACK_BINLIST_DOCDIR}")
file(REMOVE "${doc}/LICENSE")
file(GLOB docs LIST_DIRECTORIES false "${doc}/*")
foreach(file IN LISTS docs)
  file(SIZE "${file}" bytes)
  if(NOT IS_SYMLINK "${file}" AND NOT file MATCHES "\\.gz$" AND bytes GREATER 4096)
    binlist_gzip("${file}")
  endif()
endforeach()
file(COPY_FILE "${CPACK_BINLIST_COPYRIGHT}" "${doc}/copyright")
file(COPY_FILE "${CPACK_BINLIST_CHANGELOG}" "${doc}/changelog")
binlist_gzip("${doc}/changelog")
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
