# 64-bit RISC-V (RV64GC): the fcsr setting. No vector unit is assumed, so the
# scanners are portable/'s; no x87 unit: the build takes the software
# extended core.
set(cpu_processors "riscv64")
set(cpu_label "riscv64")
set(cpu_debian_architecture riscv64)
# The ELF machine number of its programs.
set(cpu_elf_machine 243)
