// The probe's x86 operations: faulting instructions, and the exceptions of
// the x87 unit and SSE2 under the run's floating-point setting.
//
//   fdiv-zero, fdiv-zero-x87, foverflow, foverflow-x87, idiv-zero,
//   idiv-overflow, null-write, ud2
//                                     processor exceptions in the program's own code
//   fstack, fdenormal, funderflow, finexact
//                                     x87 stack overflow, and the exceptions the run's
//                                     control word masks, each unmasked alone first
//   fmasked                           underflow, a denormal operand and an inexact
//                                     result under the run's control word: no trap
#pragma once

#include <cstdint>
#include <cstring>

namespace cpuOperations {

inline volatile double oneDouble = 1.0;
inline volatile double zeroDouble = 0.0;
inline volatile double hugeDouble = 1e308;
inline volatile long double oneExtended = 1.0L;
inline volatile long double zeroExtended = 0.0L;
inline volatile long double hugeExtended = 1e4000L;
inline volatile double denormalDouble = 1e-310;
inline volatile double threeDouble = 3.0;
inline volatile long double tinyExtended = 1e-4000L;
inline volatile long double threeExtended = 3.0L;

// The run's control word with one more exception unmasked.
inline void unmask(std::uint16_t exceptionBit) {
    volatile std::uint16_t controlWord = 0x1332 & ~exceptionBit;
    asm volatile("fldcw %0" : : "m"(controlWord));
}

}  // namespace cpuOperations

// Runs the operation if this CPU has it; false for any other name. Inlined,
// so that a fault is the main routine's own, where the report names it.
[[gnu::always_inline]] inline bool runCpuOperation(const char* op) {
    if (!std::strcmp(op, "fdiv-zero")) {
        volatile double quotient = cpuOperations::oneDouble / cpuOperations::zeroDouble;
        (void)quotient;
    } else if (!std::strcmp(op, "fdiv-zero-x87")) {
        volatile long double quotient = cpuOperations::oneExtended / cpuOperations::zeroExtended;
        (void)quotient;
    } else if (!std::strcmp(op, "foverflow")) {
        volatile double product = cpuOperations::hugeDouble * 10.0;
        (void)product;
    } else if (!std::strcmp(op, "foverflow-x87")) {
        volatile long double product = cpuOperations::hugeExtended * cpuOperations::hugeExtended;
        (void)product;
    } else if (!std::strcmp(op, "idiv-zero")) {
        asm volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" : : : "eax", "ecx", "edx", "cc");
    } else if (!std::strcmp(op, "idiv-overflow")) {
        asm volatile("movl $0x80000000, %%eax\n\tcltd\n\tmovl $-1, %%ecx\n\tidivl %%ecx"
                     :
                     :
                     : "eax", "ecx", "edx", "cc");
    } else if (!std::strcmp(op, "fstack")) {
        asm volatile("fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfwait\n\tfninit");
    } else if (!std::strcmp(op, "fdenormal")) {
        cpuOperations::unmask(0x0002);
        asm volatile("fldl %0\n\tfwait\n\tfstp %%st(0)" : : "m"(cpuOperations::denormalDouble));
    } else if (!std::strcmp(op, "funderflow")) {
        cpuOperations::unmask(0x0010);
        asm volatile("fldt %0\n\tfmul %%st(0), %%st\n\tfwait\n\tfstp %%st(0)" : : "m"(cpuOperations::tinyExtended));
    } else if (!std::strcmp(op, "finexact")) {
        cpuOperations::unmask(0x0020);
        asm volatile("fld1\n\tfdivl %0\n\tfwait\n\tfstp %%st(0)" : : "m"(cpuOperations::threeDouble));
    } else if (!std::strcmp(op, "fmasked")) {
        volatile long double underflow = cpuOperations::tinyExtended * cpuOperations::tinyExtended;
        volatile double denormal = cpuOperations::denormalDouble * cpuOperations::threeDouble;
        volatile long double inexact = cpuOperations::oneExtended / cpuOperations::threeExtended;
        (void)underflow;
        (void)denormal;
        (void)inexact;
    } else if (!std::strcmp(op, "null-write")) {
        // A store the compiler does not see, so that no sanitizer turns
        // it into a report of its own before it faults.
        int* volatile target = nullptr;
        asm volatile("movl $1, (%0)" : : "r"(target) : "memory");
    } else if (!std::strcmp(op, "ud2")) {
        asm volatile("ud2");
    } else {
        return false;
    }
    return true;
}
