// returnAddress(), forced inline, is the return point of the function it is
// written in: the instruction after the call that entered it, in the caller's
// code. The report names a failure by such a point (the return of checkIo
// into the main routine, the main routine's return into the C start-up). It
// makes no call and cannot fail. A CPU folder whose calls leave no return
// address that the program can read puts its own form in front of this one.
//
// The generic form is the compiler's builtin, which serves every processor
// with a machine call stack.
#pragma once

namespace taskio::cpu {

[[gnu::always_inline]] inline const void* returnAddress() {
    return __builtin_extract_return_addr(__builtin_return_address(0));
}

}  // namespace taskio::cpu
