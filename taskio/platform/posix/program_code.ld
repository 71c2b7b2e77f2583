/* The programs' own code in one output section, taskio_code, between the
   symbols taskio_code_start and taskio_code_end, so that the layer can tell
   it from the C library's (return_point.h). Its code is that of every object
   this build compiles, which CMake names after its source, "x.cpp.o"; the C
   library, the C++ run-time, the compiler's helpers and the C start-up come
   from objects of other names and stay in .text. This script adds to the
   linker's own, placing the section before .text. */
SECTIONS
{
  taskio_code : {
    taskio_code_start = .;
    *.cpp.o(.text .text.*)
    taskio_code_end = .;
  }
}
INSERT BEFORE .text;
