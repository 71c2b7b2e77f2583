# What `cmake --install` puts beside the programs, and the archives `cpack`
# makes of it all: a .tar.gz and a Debian package of a Linux build, a .zip of
# the Windows build. The package_contents test checks what they hold.

# The list of codes: the code table of the README as plain text, so that the
# codes are written down in one place.
file(STRINGS ${PROJECT_SOURCE_DIR}/README.md readme_lines REGEX "^\\| [0-9]+ \\| .* \\|$")
set(code_rows "")
foreach(line IN LISTS readme_lines)
  string(REGEX REPLACE "^\\| ([0-9]+) \\| (.*) \\|$" "\\1" code "${line}")
  string(REGEX REPLACE "^\\| ([0-9]+) \\| (.*) \\|$" "\\2" meaning "${line}")
  string(REPLACE "`" "" meaning "${meaning}")
  string(LENGTH "${code}" digits)
  math(EXPR pad "5 - ${digits}")
  string(REPEAT " " ${pad} blanks)
  string(APPEND code_rows "  ${code}${blanks}${meaning}\n")
endforeach()
if(code_rows STREQUAL "")
  message(FATAL_ERROR "README.md holds no table of codes (rows such as \"| 2 | file not found |\")")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
configure_file(${CMAKE_CURRENT_LIST_DIR}/codes.txt.in ${PROJECT_BINARY_DIR}/codes.txt @ONLY)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/codes.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(CPACK_GENERATOR ZIP)
  set(package_extension zip)
elseif(CMAKE_SYSTEM_NAME STREQUAL "WASI")
  # The modules run on any system: an archive named for WASI, no Debian
  # package of some processor.
  set(CPACK_GENERATOR ZIP)
  set(package_extension zip)
  set(CPACK_SYSTEM_NAME wasi)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(package_extension tar.gz)
  # The archive names the processor where it is not the x86-64 of the
  # plain Linux archive.
  if(NOT TASKIO_DEBIAN_ARCHITECTURE STREQUAL "amd64")
    set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  endif()
  # The Debian package puts the programs in /usr/bin and the documents in
  # /usr/share/doc/taskprograms. Its architecture is the one the programs
  # are built for, as the CPU folder names it (cpu.cmake), not the building
  # machine's, which cpack would ask dpkg for. The programs are static: the
  # package depends on nothing.
  set(deb_architecture ${TASKIO_DEBIAN_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_architecture})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_PACKAGE_CONTACT "Task programs team <taskprograms@localhost>")
  # The summary line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the rest.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The pobeda, schools and scratch programs, each reading its task file from
the current folder and writing its answer there, with the README and the
table of exit codes.")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Contest task programs")
# The programs keep their debug information: addr2line on an installed
# program names the source line of a report's address.
set(CPACK_STRIP_FILES OFF)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build/")
include(CPack)

if(BUILD_TESTING)
  get_property(package_programs GLOBAL PROPERTY task_programs)
  list(JOIN package_programs "," package_programs)
  add_test(NAME package_contents COMMAND ${CMAKE_COMMAND}
    -D CPACK_COMMAND=${CMAKE_CPACK_COMMAND}
    -D CPACK_CONFIG=${PROJECT_BINARY_DIR}/CPackConfig.cmake
    -D WORK_DIR=${PROJECT_BINARY_DIR}/package-check
    -D EXTENSION=${package_extension}
    -D DEB_ARCHITECTURE=${deb_architecture}
    -D BIN_DIR=${CMAKE_INSTALL_BINDIR}
    -D DOC_DIR=${CMAKE_INSTALL_DOCDIR}
    -D PROGRAM_DIR=$<TARGET_FILE_DIR:pobeda>
    -D PROGRAMS=${package_programs}
    -D EXECUTABLE_SUFFIX=${CMAKE_EXECUTABLE_SUFFIX}
    -D README=${PROJECT_SOURCE_DIR}/README.md
    -D CODES=${PROJECT_BINARY_DIR}/codes.txt
    -P ${CMAKE_CURRENT_LIST_DIR}/check-package.cmake)
  set_tests_properties(package_contents PROPERTIES LABELS package TIMEOUT 120)
endif()
