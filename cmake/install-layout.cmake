# Where `cmake --install` and the packages put the programs and their
# documents, below the install prefix.
#
# On Linux the programs keep their fixed names in a folder of their own,
# lib/taskprograms/bin, with their section 1 manual pages beside it in
# lib/taskprograms/man: names such as scratch are other packages' commands
# and pages, and nothing here may take their place. A judge puts the folder
# on PATH (man then finds the pages beside it). The overview page,
# taskprograms(7), and the documents go where the system keeps them.
#
# A Windows build is one folder: the programs, README.txt, codes.txt and
# LICENSE.txt side by side, as a zip of Windows programs is laid out.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(TASKPROGRAMS_PROGRAM_DIR lib/taskprograms/bin)
  set(TASKPROGRAMS_PAGE_DIR lib/taskprograms/man)
  set(TASKPROGRAMS_OVERVIEW_PAGE_DIR ${CMAKE_INSTALL_MANDIR})
  set(TASKPROGRAMS_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
else()
  set(TASKPROGRAMS_PROGRAM_DIR .)
  set(TASKPROGRAMS_DOC_DIR .)
endif()
