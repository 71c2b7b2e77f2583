# cmake -D ... -P check-pages.cmake: checks that every manual page renders
# without a warning (groff -ww), and that the README's table of programs
# lists the build's programs, in its order, each with what its page says it
# reads and writes, and names the project's version.
#
#   FACTS      programs.json
#   README     the README
#   PAGES_DIR  the pages the build wrote
#   PROGRAMS   the build's programs, separated by commas
#   VERSION    the project's version
#   GROFF      groff, when it is installed
string(REPLACE "," ";" programs "${PROGRAMS}")
include(${CMAKE_CURRENT_LIST_DIR}/report-failures.cmake)
file(READ ${FACTS} facts)
set(failures "")

# The README's rows: | `name` | reads | writes |
file(STRINGS ${README} rows REGEX "^\\| `[^`]+` \\| [^|]* \\| [^|]* \\|$")
set(readme_programs "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\\| `([^`]+)` \\| ([^|]*) \\| ([^|]*) \\|$" row "${row}")
  list(APPEND readme_programs ${CMAKE_MATCH_1})
  set(readme_reads_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  set(readme_writes_${CMAKE_MATCH_1} "${CMAKE_MATCH_3}")
endforeach()
if(NOT readme_programs STREQUAL programs)
  list(JOIN readme_programs " " shown_readme)
  list(JOIN programs " " shown_build)
  list(APPEND failures "the README's table lists \"${shown_readme}\", the build makes \"${shown_build}\"")
endif()

string(JSON count LENGTH "${facts}" programs)
math(EXPR last "${count} - 1")
set(fact_programs "")
foreach(i RANGE 0 ${last})
  string(JSON name GET "${facts}" programs ${i} name)
  list(APPEND fact_programs ${name})
  foreach(cell reads writes)
    string(JSON fact GET "${facts}" programs ${i} ${cell})
    if(DEFINED readme_${cell}_${name} AND NOT fact STREQUAL readme_${cell}_${name})
      list(APPEND failures "${name} ${cell}, in the README \"${readme_${cell}_${name}}\", on its page \"${fact}\"")
    endif()
  endforeach()
endforeach()
if(NOT fact_programs STREQUAL programs)
  list(JOIN fact_programs " " shown_facts)
  list(JOIN programs " " shown_build)
  list(APPEND failures "programs.json has pages of \"${shown_facts}\", the build makes \"${shown_build}\"")
endif()

file(READ ${README} readme)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT readme MATCHES "[Vv]ersion[ \n]+${version_pattern}[^0-9]")
  list(APPEND failures "the README does not say \"version ${VERSION}\", the project's version")
endif()

# A disagreement fails the check before a missing groff could skip it.
report_failures("the README's table agrees with the pages' facts")
if(NOT GROFF)
  message(FATAL_ERROR "groff is not installed: the pages' rendering is not checked")
endif()
foreach(page taskprograms.7 ${programs})
  if(NOT page MATCHES "\\.7$")
    set(page ${page}.1)
  endif()
  if(NOT EXISTS ${PAGES_DIR}/${page})
    list(APPEND failures "the build wrote no page ${page}")
    continue()
  endif()
  execute_process(COMMAND ${GROFF} -man -ww -z -Tutf8 ${PAGES_DIR}/${page}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    list(APPEND failures "groff -ww on ${page} (status ${status}):\n${warnings}")
  endif()
endforeach()
list(LENGTH programs count)
report_failures("${count} pages and the overview render without a warning")
