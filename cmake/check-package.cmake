# cmake -D ... -P check-package.cmake: makes the build's archive with cpack and
# checks that it holds the build's programs, the README and the list of codes,
# and nothing else; that each is the file of the build; and, in a .tar.gz,
# that the programs are executable.
#
#   CPACK_COMMAND, CPACK_CONFIG  cpack and the build's CPackConfig.cmake
#   WORK_DIR                     a folder of the check's own, emptied first
#   EXTENSION                    tar.gz or zip
#   BIN_DIR, DOC_DIR             where the programs and the documents go
#   PROGRAM_DIR                  the built programs
#   PROGRAMS                     their names, separated by commas
#   EXECUTABLE_SUFFIX            .exe for the Windows build, else empty
#   README, CODES                the README and the list of codes
#   DEB_ARCHITECTURE             for a Linux build: the architecture of its
#                                Debian package, checked as the archive is
string(REPLACE "," ";" programs "${PROGRAMS}")

# The paths the documents and programs must have below top, sorted.
function(expected_paths top suffix out)
  set(paths ${top}/${DOC_DIR}/README.md ${top}/${DOC_DIR}/codes.txt)
  foreach(program IN LISTS programs)
    list(APPEND paths ${top}/${BIN_DIR}/${program}${suffix})
  endforeach()
  list(SORT paths)
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# The lines that the listing command after `out` prints, as a list.
function(listing_of what out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list ${what}: ${errors}")
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" listing "${listing}")
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

# Adds to failures what held lacks of expected and what it holds beyond it.
function(compare_held what)
  if(NOT held STREQUAL expected)
    set(missing ${expected})
    set(extra ${held})
    foreach(path IN LISTS held)
      list(REMOVE_ITEM missing ${path})
    endforeach()
    foreach(path IN LISTS expected)
      list(REMOVE_ITEM extra ${path})
    endforeach()
    list(JOIN missing ", " missing)
    list(JOIN extra ", " extra)
    list(APPEND failures "missing from the ${what}: ${missing}" "not expected in it: ${extra}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Adds to failures each unpacked document or program below root that is not
# the build's own, byte for byte; shown is how its path begins in the message.
function(compare_unpacked root shown suffix)
  set(pairs ${DOC_DIR}/README.md=${README} ${DOC_DIR}/codes.txt=${CODES})
  foreach(program IN LISTS programs)
    list(APPEND pairs ${BIN_DIR}/${program}${suffix}=${PROGRAM_DIR}/${program}${suffix})
  endforeach()
  foreach(pair IN LISTS pairs)
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 packed)
    list(GET pair 1 built)
    if(EXISTS ${root}/${packed})
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${root}/${packed} ${built}
        RESULT_VARIABLE differ)
      if(NOT differ EQUAL 0)
        list(APPEND failures "${shown}${packed} differs from ${built}")
      endif()
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CPACK_COMMAND} --config ${CPACK_CONFIG} -B ${WORK_DIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${output}")
endif()

file(GLOB archives LIST_DIRECTORIES false RELATIVE ${WORK_DIR} ${WORK_DIR}/*.*)
list(FILTER archives EXCLUDE REGEX "\\.(sha256|txt|json|deb)$")
if(NOT archives MATCHES "^[^;]+\\.${EXTENSION}$")
  message(FATAL_ERROR "cpack made \"${archives}\", not one .${EXTENSION} archive")
endif()
set(archive ${WORK_DIR}/${archives})
string(REGEX REPLACE "\\.${EXTENSION}$" "" top ${archives})

expected_paths(${top} "${EXECUTABLE_SUFFIX}" expected)
listing_of(${archive} listing ${CMAKE_COMMAND} -E tar tvf ${archive})
set(held "")
set(failures "")
foreach(entry IN LISTS listing)
  # A verbose entry: mode, links, owner, group, size, date, path.
  if(NOT entry MATCHES "^([-dlrwxsStT]+) .* (${top}/.*)$")
    list(APPEND failures "an entry outside ${top}/: ${entry}")
    continue()
  endif()
  set(mode ${CMAKE_MATCH_1})
  set(path ${CMAKE_MATCH_2})
  if(mode MATCHES "^d" OR path MATCHES "/$")
    continue()
  endif()
  list(APPEND held ${path})
  if(EXTENSION STREQUAL "tar.gz" AND path MATCHES "/${BIN_DIR}/" AND NOT mode MATCHES "^-..x..x..x")
    list(APPEND failures "${path} is not executable: ${mode}")
  endif()
endforeach()
list(SORT held)
compare_held(archive)

# The files themselves: each the one of the build, byte for byte.
set(unpacked ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${unpacked}
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${archive}: ${errors}")
endif()
compare_unpacked(${unpacked}/${top} "" "${EXECUTABLE_SUFFIX}")

if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${archive}:\n${failures}")
endif()
list(LENGTH held count)
message(STATUS "${archives} holds the ${count} files expected")

if(NOT DEB_ARCHITECTURE)
  return()
endif()
# The Debian package: the same files under /usr, owned by root, the programs
# executable, each the file of the build; and its control fields.
file(GLOB debs LIST_DIRECTORIES false RELATIVE ${WORK_DIR} ${WORK_DIR}/*.deb)
if(NOT debs MATCHES "^[^;]+_${DEB_ARCHITECTURE}\\.deb$")
  message(FATAL_ERROR "cpack made \"${debs}\", not one Debian package for ${DEB_ARCHITECTURE}")
endif()
set(deb ${WORK_DIR}/${debs})
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message(FATAL_ERROR "dpkg-deb is not installed: it lists ${deb}")
endif()

set(failures "")
foreach(field Package Version Architecture Maintainer Description Installed-Size Depends)
  execute_process(COMMAND ${DPKG_DEB} -f ${deb} ${field}
    RESULT_VARIABLE status OUTPUT_VARIABLE value ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the control fields of ${deb}: ${errors}")
  endif()
  set(field_${field} "${value}")
endforeach()
if(NOT field_Architecture STREQUAL DEB_ARCHITECTURE)
  list(APPEND failures "Architecture is \"${field_Architecture}\", not ${DEB_ARCHITECTURE}")
endif()
if(NOT debs STREQUAL "${field_Package}_${field_Version}_${field_Architecture}.deb")
  list(APPEND failures "the file name ${debs} is not that of package ${field_Package} ${field_Version}")
endif()
foreach(field Package Version Maintainer Description)
  if(field_${field} STREQUAL "")
    list(APPEND failures "the control field ${field} is empty")
  endif()
endforeach()
# Static programs need no other package.
if(NOT field_Depends STREQUAL "")
  list(APPEND failures "the package depends on \"${field_Depends}\"")
endif()

expected_paths(./usr "" expected)
listing_of(${deb} listing ${DPKG_DEB} -c ${deb})
set(held "")
foreach(entry IN LISTS listing)
  # mode, owner/group, size, date, time, path
  if(NOT entry MATCHES "^([-dlrwxsStT]+) ([^ ]+) +[0-9]+ [^ ]+ [^ ]+ (\\./.*)$")
    list(APPEND failures "an entry not under ./: ${entry}")
    continue()
  endif()
  set(mode ${CMAKE_MATCH_1})
  set(owner ${CMAKE_MATCH_2})
  set(path ${CMAKE_MATCH_3})
  if(NOT owner STREQUAL "root/root")
    list(APPEND failures "${path} belongs to ${owner}, not root/root")
  endif()
  if(mode MATCHES "^d")
    continue()
  endif()
  list(APPEND held ${path})
  if(path MATCHES "^\\./usr/${BIN_DIR}/" AND NOT mode MATCHES "^-rwxr-xr-x$")
    list(APPEND failures "${path} is not an executable of mode 0755: ${mode}")
  endif()
endforeach()
list(SORT held)
compare_held(package)

set(unpacked ${WORK_DIR}/unpacked-deb)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${DPKG_DEB} -x ${deb} ${unpacked} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${deb}: ${errors}")
endif()
compare_unpacked(${unpacked}/usr /usr/ "")

if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${deb}:\n${failures}")
endif()
list(LENGTH held count)
message(STATUS "${debs} (${field_Package} ${field_Version} ${field_Architecture}) holds the ${count} files expected")
