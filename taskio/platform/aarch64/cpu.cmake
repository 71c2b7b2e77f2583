# 64-bit ARM (ARMv8-A): NEON scanners and the FPCR setting. No x87 unit: the
# build takes the software extended core.
set(cpu_processors "aarch64|arm64")
set(cpu_label "aarch64")
set(cpu_debian_architecture arm64)
# The ELF machine number of its programs.
set(cpu_elf_machine 183)
