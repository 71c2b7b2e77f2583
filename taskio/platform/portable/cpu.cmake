# portable: the plain C++ form of every CPU header, for a processor that no
# folder serves, and the generic forms that the other CPU folders fall back
# on. No vector unit, no floating-point setting, no x87: the software
# extended core. It serves no processor by itself: a build asks for it with
# -DTASKIO_CPU_FOLDER=portable.
set(cpu_processors "")
set(cpu_label "")
