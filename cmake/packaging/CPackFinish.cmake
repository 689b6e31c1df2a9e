# Run by cpack once the packages are made, so that their bytes depend on
# nothing of the machine, directory or umask that made them.
#
# Each tarball is written again with its members in name order, owned by
# root, dated SOURCE_DATE_EPOCH and with modes 0755 or 0644 (the order of
# a directory listing differs between file systems).
#
# Each .deb is built again by dpkg-deb from what cpack put in it: every
# directory 0755, the control fields in the order dpkg-gencontrol writes
# them, and Installed-Size counted as dpkg-gencontrol counts it (each
# file's size in KiB, rounded up, and 1 for every directory and link).
find_program(tar NAMES gtar tar)
find_program(gzip gzip)
find_program(dpkg_deb dpkg-deb)
find_program(touch touch)
set(epoch "$ENV{SOURCE_DATE_EPOCH}")

# The fields of a binary package, in dpkg-gencontrol's order.
set(field_order Package Version Architecture Maintainer Installed-Size Depends Section Priority
                Homepage Description)

function(binlist_rebuild_deb package)
  set(dir "${package}.tree")
  file(REMOVE_RECURSE "${dir}")
  execute_process(COMMAND "${dpkg_deb}" -R "${package}" "${dir}" COMMAND_ERROR_IS_FATAL ANY)

  # Directories as the install makes them, and the size dpkg counts.
  set(kib 1)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${dir}/*")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "/DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK "${entry}" OR IS_DIRECTORY "${entry}")
      math(EXPR kib "${kib} + 1")
      if(NOT IS_SYMLINK "${entry}")
        file(CHMOD "${entry}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      endif()
    else()
      file(SIZE "${entry}" bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()

  # The control file: its fields parsed (a line that begins with a blank
  # goes on the field before), then written in order.
  file(STRINGS "${dir}/DEBIAN/control" lines)
  set(names "")
  set(field "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z-]+): ?(.*)$")
      set(field "${CMAKE_MATCH_1}")
      list(APPEND names "${field}")
      set("value_${field}" "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^ " AND field)
      string(APPEND "value_${field}" "\n${line}")
    endif()
  endforeach()
  set(value_Installed-Size "${kib}")
  list(APPEND names Installed-Size)
  set(control "")
  foreach(name IN LISTS field_order)
    if(name IN_LIST names)
      string(APPEND control "${name}: ${value_${name}}\n")
      list(REMOVE_ITEM names ${name})
    endif()
  endforeach()
  foreach(name IN LISTS names)
    string(APPEND control "${name}: ${value_${name}}\n")
  endforeach()
  file(WRITE "${dir}/DEBIAN/control" "${control}")

  execute_process(COMMAND "${touch}" -h -d "@${epoch}" "${dir}/DEBIAN/control"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${dpkg_deb}" --root-owner-group -Zgzip --build "${dir}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${dir}")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$" AND dpkg_deb AND touch)
    binlist_rebuild_deb("${package}")
  endif()
  if(NOT package MATCHES "\\.tar\\.gz$" OR NOT tar OR NOT gzip)
    continue()
  endif()
  set(dir "${package}.members")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${tar}" -xzf "${package}" -C "${dir}" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB top RELATIVE "${dir}" "${dir}/*")
  execute_process(COMMAND "${tar}" --sort=name --owner=0 --group=0 --numeric-owner
                          "--mtime=@${epoch}" --mode=u=rwX,go=rX --format=gnu -cf - ${top}
                  COMMAND "${gzip}" -9n
                  WORKING_DIRECTORY "${dir}" OUTPUT_FILE "${package}.sorted"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME "${package}.sorted" "${package}")
  file(REMOVE_RECURSE "${dir}")
endforeach()
