# Builds the programs with the portable CPU folder (plain scanners, no
# floating-point setting, the software extended core) and runs each on the
# example task files and on a failing sum beside this build's own program:
# the exit status and every file must be the same, and a failure's report
# must name the same code.
#
#   SOURCE_DIR, BUILD_DIR, GENERATOR   the tree and where to build it
#   PROGRAM_DIR                        this build's programs
#   EXAMPLES_DIR                       the example task folders
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
    -DTASKIO_CPU_FOLDER=portable -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring with the portable CPU folder failed:\n${log}")
endif()
if(NOT log MATCHES "CPU folder: portable")
  message(FATAL_ERROR "the portable build did not take the portable CPU folder:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building with the portable CPU folder failed:\n${log}")
endif()

file(STRINGS ${BUILD_DIR}/task_programs.txt programs)

# Runs `program` in a fresh copy of `folder`; leaves the status, what it
# printed with its addresses masked, and every file's bytes in hexadecimal.
function(run_in folder program result)
  set(work ${BUILD_DIR}/portable-runs/run)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  file(COPY ${folder}/ DESTINATION ${work})
  execute_process(COMMAND ${program} WORKING_DIRECTORY ${work} RESULT_VARIABLE status OUTPUT_VARIABLE printed)
  string(REGEX REPLACE "\\$[0-9A-F]+" "$ADDRESS" printed "${printed}")
  set(seen "status ${status}\nprinted ${printed}\n")
  file(GLOB names RELATIVE ${work} ${work}/*)
  list(SORT names)
  foreach(name IN LISTS names)
    file(READ ${work}/${name} bytes HEX)
    string(APPEND seen "${name}: ${bytes}\n")
  endforeach()
  set(${result} "${seen}" PARENT_SCOPE)
endfunction()

set(negative ${BUILD_DIR}/portable-runs/negative)
file(MAKE_DIRECTORY ${negative})
file(WRITE ${negative}/pobeda.in "-5 1 -4 2\r\n")

set(compared 0)
foreach(program IN LISTS programs)
  string(REGEX REPLACE "-.*" "" family ${program})
  foreach(folder ${EXAMPLES_DIR}/${family} ${negative})
    if(folder STREQUAL negative AND NOT family STREQUAL "pobeda")
      continue()
    endif()
    run_in(${folder} ${PROGRAM_DIR}/${program} expected)
    run_in(${folder} ${BUILD_DIR}/bin/${program} got)
    if(NOT got STREQUAL expected)
      message(FATAL_ERROR "${program} in ${folder}: the portable build gives\n${got}\nwhere this build gives\n${expected}")
    endif()
    math(EXPR compared "${compared} + 1")
  endforeach()
endforeach()
message(STATUS "the portable build's programs gave this build's status, report and files in ${compared} runs")
