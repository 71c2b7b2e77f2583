# cmake -D ... -P pages.cmake: writes the manual pages from the facts of
# programs.json: one section 1 page per program, NAME.1, and the overview,
# taskprograms.7, into OUT_DIR.
#
#   FACTS         programs.json
#   README        the README, whose table of codes the overview lists
#   OUT_DIR       where the pages go
#   VERSION       the project's version, named in every page's footer
#   DATE          the date of the release, YYYY-MM-DD
#   PROGRAM_DIR   where a package installs the programs
#   PAGE_DIR      where it installs their section 1 pages
#   DOC_DIR       where it installs the documents
cmake_minimum_required(VERSION 3.25)

file(READ ${FACTS} facts)

# The text as roff: backslashes escaped, `names` in bold with their hyphens
# as hyphens, and a line that would start with a control character made
# plain.
function(roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  set(result "")
  while(text MATCHES "^([^`]*)`([^`]*)`(.*)$")
    set(before "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(text "${CMAKE_MATCH_3}")
    string(REPLACE "-" "\\-" name "${name}")
    string(APPEND result "${before}\\fB${name}\\fR")
  endwhile()
  string(APPEND result "${text}")
  if(result MATCHES "^[.']")
    set(result "\\&${result}")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The strings of a JSON list below `facts`, as a CMake list of roff lines,
# each a paragraph after .PP.
function(paragraphs out)
  set(lines "")
  string(JSON count ERROR_VARIABLE missing LENGTH "${facts}" ${ARGN})
  if(NOT missing)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last})
      if(count EQUAL 0)
        break()
      endif()
      string(JSON text GET "${facts}" ${ARGN} ${i})
      roff("${text}" text)
      string(APPEND lines ".PP\n${text}\n")
    endforeach()
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Adds the pairs [code, meaning] of a JSON list below `facts` to the page's
# codes: code_order keeps their order, code_<code> the meaning, and a code met
# again adds its meaning to the first.
macro(add_codes)
  string(JSON code_count ERROR_VARIABLE code_missing LENGTH "${facts}" ${ARGN})
  if(NOT code_missing AND code_count GREATER 0)
    math(EXPR code_last "${code_count} - 1")
    foreach(code_i RANGE 0 ${code_last})
      string(JSON code GET "${facts}" ${ARGN} ${code_i} 0)
      string(JSON code_meaning GET "${facts}" ${ARGN} ${code_i} 1)
      roff("${code_meaning}" code_meaning)
      if(DEFINED code_${code})
        string(REGEX REPLACE "\\.$" "" code_${code} "${code_${code}}")
        string(APPEND code_${code} "; or ${code_meaning}")
      else()
        list(APPEND code_order ${code})
        set(code_${code} "${code_meaning}")
      endif()
    endforeach()
  endif()
endmacro()

# The codes gathered by add_codes as tagged paragraphs, forgotten after.
macro(take_codes out)
  set(${out} "")
  foreach(code IN LISTS code_order)
    string(APPEND ${out} ".TP\n.B ${code}\n${code_${code}}\n")
    unset(code_${code})
  endforeach()
  set(code_order "")
endmacro()

# The bytes of a task file as the shell's printf writes them.
function(printf_argument bytes out)
  string(REPLACE "\\" "\\\\" bytes "${bytes}")
  string(REPLACE "'" "'\\''" bytes "${bytes}")
  string(REPLACE "%" "%%" bytes "${bytes}")
  string(REPLACE "\r" "\\r" bytes "${bytes}")
  string(REPLACE "\n" "\\n" bytes "${bytes}")
  string(REPLACE "\\" "\\e" bytes "${bytes}")
  set(${out} "printf '${bytes}'" PARENT_SCOPE)
endfunction()

string(REPLACE "-" "\\-" program_dir_roff "/usr/${PROGRAM_DIR}")
set(page_dir_roff "/usr/${PAGE_DIR}")
set(doc_dir_roff "/usr/${DOC_DIR}")
set(footer "\"${DATE}\" \"taskprograms ${VERSION}\" \"Contest task programs\"")

# What every page says of the report a failed run prints.
set(report_text ".PP
A failed run prints this report on standard output, every line ended by CR LF, and ends with the code as its exit status:
.PP
.EX
Runtime error \\fICODE\\fR at $\\fIADDRESS\\fR
  $\\fIADDRESS\\fR
  $\\fIRETURN\\fR

.EE
.PP
\\fIADDRESS\\fR, eight hexadecimal digits, is the return point of the failing call in the program, the instruction after it, or the faulting instruction itself; \\fIRETURN\\fR is the point in the C start-up to which the program's main routine returns.
The programs are static executables at a fixed address, so the same failure gives the same report on every run, and
.PP
.EX
a=\\fIADDRESS\\fR; addr2line \\-C \\-f \\-i \\-p \\-e ${program_dir_roff}/\\fIPROGRAM\\fR $(printf \\(aq0x%X\\(aq $((0x$a \\- 1)))
.EE
.PP
names the failing step and its source line: one less than a return point lies within the failing call.
")

set(path_text "The programs are installed in \\fB${program_dir_roff}\\fR, away from the commands of other packages, since their names are fixed and some of them (\\fBscratch\\fR) are taken.
A judge puts that folder on \\fBPATH\\fR and runs a program in the folder of its task files:
.PP
.EX
export PATH=${program_dir_roff}:$PATH
cd \\fIFOLDER\\fR && \\fIPROGRAM\\fR
.EE
.PP
With that \\fBPATH\\fR, \\fBman\\fR finds the programs' pages too, in \\fB${page_dir_roff}\\fR.
")

string(JSON program_count LENGTH "${facts}" programs)
math(EXPR last_program "${program_count} - 1")
set(see_also "")
set(overview_programs "")
foreach(i RANGE 0 ${last_program})
  string(JSON name GET "${facts}" programs ${i} name)
  string(REPLACE "-" "\\-" name_roff "${name}")
  string(APPEND see_also ".BR ${name_roff} (1),\n")
  string(JSON summary GET "${facts}" programs ${i} summary)
  roff("${summary}" summary)
  string(APPEND overview_programs ".TP\n.B ${name_roff}\n${summary}.\n")
endforeach()

foreach(i RANGE 0 ${last_program})
  string(JSON name GET "${facts}" programs ${i} name)
  string(JSON family GET "${facts}" programs ${i} family)
  string(JSON use GET "${facts}" programs ${i} "input use")
  string(JSON summary GET "${facts}" programs ${i} summary)
  string(TOUPPER "${name}" title)
  string(REPLACE "-" "\\-" name_roff "${name}")
  roff("${summary}" summary)

  paragraphs(description programs ${i} description)
  set(input_format "")
  set(files "")
  if(use STREQUAL "read")
    paragraphs(input_format families ${family} "input format")
  endif()
  set(code_order "")
  if(NOT use STREQUAL "none")
    add_codes(families ${family} "open codes")
    string(JSON input GET "${facts}" families ${family} input)
    string(APPEND files ".TP\n.I ${input}\nread from the current folder.\n")
  endif()
  if(use STREQUAL "read")
    add_codes(families ${family} "read codes")
  endif()
  add_codes(programs ${i} codes)
  take_codes(codes)
  set(codes ".TP\n.B 0\nthe run succeeded; nothing is printed.\n${codes}")
  string(JSON writes GET "${facts}" programs ${i} writes)
  set(blocks_text "")
  if(NOT use STREQUAL "none" AND NOT writes MATCHES "^nothing")
    string(JSON output GET "${facts}" families ${family} output)
    string(APPEND files ".TP\n.I ${output}\nwritten in the current folder.\n")
    set(blocks_text ".PP
Whatever fails, \\fB${output}\\fR holds only whole 256-byte blocks of its output, or all of it.
No report lands in it, unless standard output itself is sent into that file (\\fB${name_roff} > ${output}\\fR): on Linux the report is then written into it, and on Windows the shell holds the file open, so the run fails with 5 and its report goes there.
")
  endif()
  if(files STREQUAL "")
    set(files ".PP\nNone: the program opens no file.\n")
  endif()
  paragraphs(failure programs ${i} failure)

  # The example: the task file written, the run, and what it leaves.
  string(JSON note GET "${facts}" programs ${i} example note)
  roff("${note}" note)
  string(JSON status GET "${facts}" programs ${i} example status)
  set(example ".PP\n.EX\n")
  string(JSON input_type TYPE "${facts}" programs ${i} example input)
  if(NOT input_type STREQUAL "NULL")
    string(JSON input GET "${facts}" families ${family} input)
    string(JSON bytes GET "${facts}" programs ${i} example input)
    printf_argument("${bytes}" write_input)
    string(APPEND example "$ ${write_input} > ${input}\n")
  endif()
  string(APPEND example "$ ${name_roff}; echo \"status $?\"\n")
  if(NOT status EQUAL 0)
    string(APPEND example "Runtime error ${status} at $\\fIADDRESS\\fR\n  $\\fIADDRESS\\fR\n  $\\fIRETURN\\fR\n\n")
  endif()
  string(APPEND example "status ${status}\n")
  string(JSON output_type TYPE "${facts}" programs ${i} example output)
  if(NOT output_type STREQUAL "NULL")
    string(JSON output GET "${facts}" families ${family} output)
    string(JSON bytes GET "${facts}" programs ${i} example output)
    string(LENGTH "${bytes}" size)
    if(size GREATER 0 AND size LESS 100)
      string(REPLACE "\r" "" shown "${bytes}")
      string(REGEX REPLACE "\n$" "" shown "${shown}")
      string(REPLACE "\\" "\\e" shown "${shown}")
      string(APPEND example "$ cat ${output}\n${shown}\n")
    endif()
  endif()
  string(APPEND example ".EE\n.PP\n${note}\n")

  set(page ".\\\" The manual page of ${name}, written by the build from man/programs.json.
.TH ${title} 1 ${footer}
.SH NAME
${name_roff} \\- ${summary}
.SH SYNOPSIS
.B ${name_roff}
.SH DESCRIPTION
${description}${input_format}.PP
It takes no arguments, reads no console input and no environment variable, and prints nothing on success.
.PP
${path_text}.SH FILES
${files}.SH EXIT STATUS
${codes}.PP
A failure of the system around the run (Ctrl-C, 217; a start-up call that fails) ends it with the codes that
.BR taskprograms (7)
lists.
.SH DIAGNOSTICS
${report_text}.SH FILES LEFT ON FAILURE
${failure}${blocks_text}.SH EXAMPLES
${example}.SH SEE ALSO
.BR taskprograms (7)
")
  file(WRITE ${OUT_DIR}/${name}.1 "${page}")
endforeach()

# The overview: the programs, the codes of the README's table, the report.
file(STRINGS ${README} readme_codes REGEX "^\\| [0-9]+ \\| .* \\|$")
set(codes "")
foreach(line IN LISTS readme_codes)
  string(REGEX REPLACE "^\\| ([0-9]+) \\| (.*) \\|$" "\\1" code "${line}")
  string(REGEX REPLACE "^\\| ([0-9]+) \\| (.*) \\|$" "\\2" meaning "${line}")
  roff("${meaning}" meaning)
  string(APPEND codes ".TP\n.B ${code}\n${meaning}\n")
endforeach()
string(REGEX REPLACE ",\n$" "\n" see_also "${see_also}")

file(WRITE ${OUT_DIR}/taskprograms.7 ".\\\" The overview page of the task programs, written by the build from man/programs.json.
.TH TASKPROGRAMS 7 ${footer}
.SH NAME
taskprograms \\- the contest task programs pobeda, schools, scratch and the programs beside them
.SH DESCRIPTION
Sixteen console programs of a programming contest.
Each reads its task file, of fixed name, from the current folder and writes its answer file there, byte for byte the same on every platform they are built for.
None takes arguments, reads console input or the environment, or prints anything on success.
.PP
${path_text}.SH PROGRAMS
${overview_programs}.SH EXIT STATUS
A run that succeeds ends with status 0.
A run that fails prints its report and ends with one of these codes:
${codes}.PP
Any other operating-system error number of a failed open or read is reported as itself.
.SH DIAGNOSTICS
${report_text}.SH FILES
.TP
.B ${program_dir_roff}
the programs.
.TP
.B ${page_dir_roff}
their manual pages.
.TP
.B ${doc_dir_roff}/codes.txt
the table of exit codes.
.TP
.B ${doc_dir_roff}/syscalls.txt
every system call the programs can make, the C start-up's included, for a judge's sandbox.
.TP
.B ${doc_dir_roff}/README.md
the users' guide, with the memory and time a judge allows.
.SH SEE ALSO
${see_also}")
