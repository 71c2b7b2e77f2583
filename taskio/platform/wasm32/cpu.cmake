# 32-bit WebAssembly: SIMD128 scanners, and the return address asked of the
# host. No floating-point setting and no floating-point traps; no x87 unit:
# the build takes the software extended core. Its programs are modules, not
# ELF files: examples/run and the tests know them by the module's magic.
set(cpu_processors "wasm32")
set(cpu_label "wasm32")
