# What `cmake --install` puts beside the programs, and the packages `cpack`
# makes of it all: a .tar.gz and a Debian package of a Linux build, a .zip of
# any other. The package_contents test checks what they hold.

# The release: the newest entry of packaging/changelog names the project's
# version and gives the date of the pages and the time stamp of the packages.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_lines)
list(GET changelog_lines 0 newest)
if(NOT newest MATCHES "^taskprograms \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with an entry \"taskprograms (VERSION) ...\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The newest entry of packaging/changelog is for ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}: "
    "add the entry of ${PROJECT_VERSION}")
endif()
list(FILTER changelog_lines INCLUDE REGEX "^ -- .*>  [A-Z][a-z][a-z], [0-9][0-9] [A-Z][a-z][a-z] [0-9]+ ")
list(GET changelog_lines 0 newest_trailer)
string(REGEX MATCH ", ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9]+) " date "${newest_trailer}")
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(month_numbers Jan=01 Feb=02 Mar=03 Apr=04 May=05 Jun=06 Jul=07 Aug=08 Sep=09 Oct=10 Nov=11 Dec=12)
list(FILTER month_numbers INCLUDE REGEX "^${CMAKE_MATCH_2}=")
string(REGEX REPLACE "^...=" "" month "${month_numbers}")
set(TASKPROGRAMS_RELEASE_DATE ${year}-${month}-${day})
execute_process(COMMAND date -u -d ${TASKPROGRAMS_RELEASE_DATE} +%s OUTPUT_VARIABLE release_epoch
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)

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

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" package_processor)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The Debian architecture is the CPU folder's (cpu_debian_architecture in
  # its cpu.cmake); a new processor needs that line there and its list of
  # system calls in packaging/syscalls/. A build for a processor without them
  # (the portable CPU folder's) makes the .tar.gz alone, and without the list.
  set(deb_architecture ${TASKIO_DEBIAN_ARCHITECTURE})

  # The documents of a Linux build: the README, the codes, the system calls
  # a sandbox must allow, the licence in Debian's copyright form and what
  # changed, compressed as Debian keeps it.
  set(syscalls ${PROJECT_SOURCE_DIR}/packaging/syscalls/${package_processor}.txt)
  set(documents ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/codes.txt ${PROJECT_BINARY_DIR}/copyright
    ${PROJECT_BINARY_DIR}/changelog.gz)
  file(REMOVE ${PROJECT_BINARY_DIR}/syscalls.txt)
  if(EXISTS ${syscalls})
    configure_file(${syscalls} ${PROJECT_BINARY_DIR}/syscalls.txt COPYONLY)
    list(APPEND documents ${PROJECT_BINARY_DIR}/syscalls.txt)
  else()
    message(WARNING "packaging/syscalls/${package_processor}.txt, the system calls of the ${package_processor} "
      "programs, is missing: the packages go without it")
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
  set(licence_text "")
  foreach(line IN LISTS licence_lines)
    if(line STREQUAL "")
      string(APPEND licence_text " .\n")
    else()
      string(APPEND licence_text " ${line}\n")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
  find_program(GZIP gzip REQUIRED)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND ${GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
  add_custom_target(changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES ${documents} DESTINATION ${TASKPROGRAMS_DOC_DIR})
  # Only the Debian package carries the notes for lintian.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME taskprograms COMPONENT debian)
  add_subdirectory(${PROJECT_SOURCE_DIR}/man ${PROJECT_BINARY_DIR}/man)

  set(CPACK_GENERATOR TGZ)
  if(deb_architecture)
    list(APPEND CPACK_GENERATOR DEB)
  endif()
  set(package_extension tar.gz)
  # The archive names the processor where it is not the x86-64 of the
  # plain Linux archive.
  if(NOT deb_architecture STREQUAL "amd64")
    set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${package_processor})
  endif()
  # The Debian package's architecture is the one the programs are built for,
  # as the CPU folder names it (cpu.cmake), not the building machine's, which
  # cpack would ask dpkg for. The programs are static: the package depends on
  # nothing.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_architecture})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The summary line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the rest.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The sixteen programs of a programming contest: pobeda and seven programs
beside it, schools and six beside it, and scratch. Each reads its task file
from the current folder and writes its answer file there, and ends a failed
run with a four-line report and its code as exit status.
.
The programs keep their fixed names in /usr/lib/taskprograms/bin, where
they clash with no other package's commands: a judge runs them with
PATH=/usr/lib/taskprograms/bin:$PATH, and man then finds their pages.
taskprograms(7) is the overview; the documentation folder holds the table
of exit codes and the system calls the programs make.")
else()
  # A Windows build: one folder of the programs and the documents, their line
  # ends CR LF as Windows editors show them.
  foreach(document README.md=README.txt ${PROJECT_BINARY_DIR}/codes.txt=codes.txt LICENSE=LICENSE.txt)
    string(REPLACE "=" ";" document ${document})
    list(GET document 0 source)
    list(GET document 1 target)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${PROJECT_SOURCE_DIR}/${source})
    endif()
    configure_file(${source} ${PROJECT_BINARY_DIR}/windows/${target} COPYONLY)
    file(READ ${PROJECT_BINARY_DIR}/windows/${target} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${PROJECT_BINARY_DIR}/windows/${target} "${text}")
    install(FILES ${PROJECT_BINARY_DIR}/windows/${target} DESTINATION ${TASKPROGRAMS_DOC_DIR})
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(package_extension zip)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  # The modules of the wasi build run on any system: the archive is named
  # for WASI alone.
  if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
    set(CPACK_SYSTEM_NAME wasi)
  endif()
endif()
set(CPACK_PACKAGE_CONTACT "Task programs maintainers <maintainers@taskprograms.org>")
set(CPACK_PACKAGE_VENDOR "Task programs maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "contest task programs pobeda, schools and scratch")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The programs keep their debug information: addr2line on an installed
# program names the source line of a report's address.
set(CPACK_STRIP_FILES OFF)
# Every member's time is that of the commit, and the lintian notes go into the
# Debian package alone (cmake/cpack-options.cmake).
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack-options.cmake.in ${PROJECT_BINARY_DIR}/cpack-options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-options.cmake)
# The archives written again in a fixed order, owned by root.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-normalize.cmake)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build/")
include(CPack)

if(BUILD_TESTING)
  get_property(package_programs GLOBAL PROPERTY task_programs)
  list(JOIN package_programs "," package_programs)
  # What a platform installs beside the programs and documents (the wasi
  # build's runner and page), as "member=file".
  get_property(package_extra_members GLOBAL PROPERTY package_extra_members)
  list(JOIN package_extra_members "," package_extra_members)
  add_test(NAME package_contents COMMAND ${CMAKE_COMMAND}
    -D CPACK_COMMAND=${CMAKE_CPACK_COMMAND}
    -D CPACK_CONFIG=${PROJECT_BINARY_DIR}/CPackConfig.cmake
    -D WORK_DIR=${PROJECT_BINARY_DIR}/package-check
    -D EXTENSION=${package_extension}
    -D DEB_ARCHITECTURE=${deb_architecture}
    -D BIN_DIR=${TASKPROGRAMS_PROGRAM_DIR}
    -D DOC_DIR=${TASKPROGRAMS_DOC_DIR}
    -D PAGE_DIR=${TASKPROGRAMS_PAGE_DIR}
    -D OVERVIEW_PAGE_DIR=${TASKPROGRAMS_OVERVIEW_PAGE_DIR}
    -D PROGRAM_DIR=$<TARGET_FILE_DIR:pobeda>
    -D PROGRAMS=${package_programs}
    -D EXTRA_MEMBERS=${package_extra_members}
    -D EXECUTABLE_SUFFIX=${CMAKE_EXECUTABLE_SUFFIX}
    -D VERSION=${PROJECT_VERSION}
    -D BUILD_DIR=${PROJECT_BINARY_DIR}
    -D SOURCE_DIR=${PROJECT_SOURCE_DIR}
    -P ${CMAKE_CURRENT_LIST_DIR}/check-package.cmake)
  set_tests_properties(package_contents PROPERTIES LABELS package TIMEOUT 300 FIXTURES_SETUP packages)
  # lintian judges the package of the static programs; a sanitizer build's
  # are linked dynamically and are no product.
  if(deb_architecture AND TASKIO_STATIC_PROGRAMS)
    find_program(LINTIAN lintian)
    add_test(NAME package_lintian COMMAND ${CMAKE_COMMAND} -D LINTIAN=${LINTIAN}
      -D WORK_DIR=${PROJECT_BINARY_DIR}/package-check -P ${CMAKE_CURRENT_LIST_DIR}/check-lintian.cmake)
    set_tests_properties(package_lintian PROPERTIES LABELS package TIMEOUT 300 FIXTURES_REQUIRED packages
      SKIP_REGULAR_EXPRESSION "lintian is not installed")
  endif()
endif()
