# The WASI system for CMake, which has none of its own: static libraries
# as on Unix, executables (the modules) without a suffix.
set(CMAKE_EXECUTABLE_SUFFIX "")
set(CMAKE_STATIC_LIBRARY_PREFIX "lib")
set(CMAKE_STATIC_LIBRARY_SUFFIX ".a")
