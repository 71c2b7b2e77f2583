# cmake -D ... -P check-lintian.cmake: lintian, at every level of tag, on the
# Debian package that the package_contents test made: a tag that the
# package's overrides do not explain fails the check.
#
#   LINTIAN   lintian, when it is installed
#   WORK_DIR  the package_contents test's folder
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is not installed: the Debian package is not checked")
endif()
file(GLOB debs ${WORK_DIR}/first/*.deb)
if(NOT debs MATCHES "^[^;]+\\.deb$")
  message(FATAL_ERROR "no one Debian package in ${WORK_DIR}/first: \"${debs}\"")
endif()
execute_process(COMMAND ${LINTIAN} --pedantic --display-experimental --display-info
  --fail-on error,warning,info,pedantic,experimental ${debs}
  RESULT_VARIABLE status OUTPUT_VARIABLE tags ERROR_VARIABLE errors)
string(REGEX REPLACE "running with root privileges is not recommended!\n" "" errors "${errors}")
if(NOT status EQUAL 0 OR NOT tags STREQUAL "" OR NOT errors STREQUAL "")
  message(FATAL_ERROR "lintian on ${debs} (status ${status}):\n${tags}${errors}")
endif()
message(STATUS "lintian finds no tag in ${debs} that its overrides do not explain")
