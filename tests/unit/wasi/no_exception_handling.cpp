// WebAssembly as Debian's clang 14 builds it has no exception handling: its
// C++ library is built without, so nothing can catch. Test code that throws
// (GoogleTest, the test support) ends the test module at once with a
// message, as an exception nobody catches ends a test program elsewhere.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" void* __cxa_allocate_exception(std::size_t size) noexcept { return std::malloc(size); }

extern "C" [[noreturn]] void __cxa_throw(void*, void*, void (*)(void*)) {
    const char message[] = "an exception was thrown, which a WebAssembly module cannot catch\n";
    (void)!::write(2, message, std::strlen(message));
    std::abort();
}
