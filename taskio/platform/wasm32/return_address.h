// returnAddress() on wasm32: the return point of the function it is written
// in, as a code-section offset: that of the instruction after the call that
// entered the function. A module cannot read its own call stack, so it asks
// the host that runs it: it reads four bytes from the call-site descriptor,
// which only this project's hosts serve (cmake/wasi-run and the page), and
// the host answers from its stack trace with the return point of the call
// two frames above the read, in the caller of the function that asked.
// llvm-addr2line maps the offset less one to the call's line. Any other
// WASI runtime refuses the read, and the address is 0: the report's
// addresses then read 00000000.
//
// The read is made straight through the import, not through the C library's
// wrapper, so that the frames above it are exactly the asking function and
// its caller.
#pragma once

#include <cstdint>

namespace taskio::cpu {

namespace wasm32 {

// No runtime hands this descriptor out: they number theirs from 0 up.
inline constexpr std::uint32_t callSiteDescriptor = 0x7FFFFFFF;

struct ReadBuffer {
    void* bytes;
    std::uint32_t length;
};

__attribute__((import_module("wasi_snapshot_preview1"), import_name("fd_read"))) std::uint16_t readDescriptor(
    std::uint32_t descriptor, const ReadBuffer* buffers, std::uint32_t count, std::uint32_t* got);

// Not inlined: its frame is the one the host counts from.
[[gnu::noinline]] inline const void* askedCallSite() {
    std::uint32_t offset = 0, got = 0;
    const ReadBuffer buffer{&offset, sizeof offset};
    if (readDescriptor(callSiteDescriptor, &buffer, 1, &got) != 0 || got != sizeof offset) return nullptr;
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset));
}

}  // namespace wasm32

[[gnu::always_inline]] inline const void* returnAddress() { return wasm32::askedCallSite(); }

}  // namespace taskio::cpu
