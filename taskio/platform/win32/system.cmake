# 32-bit Windows, through mingw-w64.
set(system_names "Windows")
set(system_label "Windows")
