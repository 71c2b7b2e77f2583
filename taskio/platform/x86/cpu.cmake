# x86-64, and i686 with SSE2.
set(cpu_processors "x86_64|amd64|i[3-6]86|x86")
set(cpu_label "x86-64, i686")
set(cpu_has_x87 ON)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(cpu_debian_architecture amd64)
else()
  set(cpu_debian_architecture i386)
endif()
# The ELF machine numbers of its programs: x86-64 and i386.
set(cpu_elf_machine "62|3")
