# Linux: the calls of the system-call table, AT_RANDOM and the signal
# contexts of posix/<cpu>/ are Linux's.
set(system_names "Linux")
set(system_label "Linux")
