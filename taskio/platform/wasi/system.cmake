# WASI preview 1: WebAssembly modules run by a WASI host (cmake/wasi-run
# under node, the page in a browser, or any WASI runtime).
set(system_names "WASI")
set(system_label "WASI")
