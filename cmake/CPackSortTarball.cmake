# Run by cpack once the packages are made: each tarball is written again
# with its members in name order, owned by root and dated SOURCE_DATE_EPOCH,
# so that its bytes depend on nothing of the machine or directory that made
# it (the order of a directory listing differs between file systems).
find_program(tar NAMES gtar tar)
find_program(gzip gzip)
if(NOT tar OR NOT gzip)
  return()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  set(dir "${package}.members")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${tar}" -xzf "${package}" -C "${dir}" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB top RELATIVE "${dir}" "${dir}/*")
  execute_process(COMMAND "${tar}" --sort=name --owner=0 --group=0 --numeric-owner
                          "--mtime=@$ENV{SOURCE_DATE_EPOCH}" --format=gnu -cf - ${top}
                  COMMAND "${gzip}" -9n
                  WORKING_DIRECTORY "${dir}" OUTPUT_FILE "${package}.sorted"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME "${package}.sorted" "${package}")
  file(REMOVE_RECURSE "${dir}")
endforeach()
