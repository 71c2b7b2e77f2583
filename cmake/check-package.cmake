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
string(REPLACE "," ";" programs "${PROGRAMS}")

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CPACK_COMMAND} --config ${CPACK_CONFIG} -B ${WORK_DIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${output}")
endif()

file(GLOB archives LIST_DIRECTORIES false RELATIVE ${WORK_DIR} ${WORK_DIR}/*.*)
list(FILTER archives EXCLUDE REGEX "\\.(sha256|txt|json)$")
if(NOT archives MATCHES "^[^;]+\\.${EXTENSION}$")
  message(FATAL_ERROR "cpack made \"${archives}\", not one .${EXTENSION} archive")
endif()
set(archive ${WORK_DIR}/${archives})
string(REGEX REPLACE "\\.${EXTENSION}$" "" top ${archives})

set(expected ${top}/${DOC_DIR}/README.md ${top}/${DOC_DIR}/codes.txt)
foreach(program IN LISTS programs)
  list(APPEND expected ${top}/${BIN_DIR}/${program}${EXECUTABLE_SUFFIX})
endforeach()
list(SORT expected)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvf ${archive}
  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${archive}: ${errors}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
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
  list(APPEND failures "missing from the archive: ${missing}" "not expected in it: ${extra}")
endif()

# The files themselves: each the one of the build, byte for byte.
set(unpacked ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${unpacked}
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${archive}: ${errors}")
endif()
set(pairs ${DOC_DIR}/README.md=${README} ${DOC_DIR}/codes.txt=${CODES})
foreach(program IN LISTS programs)
  list(APPEND pairs ${BIN_DIR}/${program}${EXECUTABLE_SUFFIX}=${PROGRAM_DIR}/${program}${EXECUTABLE_SUFFIX})
endforeach()
foreach(pair IN LISTS pairs)
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 packed)
  list(GET pair 1 built)
  if(EXISTS ${unpacked}/${top}/${packed})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${unpacked}/${top}/${packed} ${built}
      RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      list(APPEND failures "${packed} differs from ${built}")
    endif()
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${archive}:\n${failures}")
endif()
list(LENGTH held count)
message(STATUS "${archives} holds the ${count} files expected")
