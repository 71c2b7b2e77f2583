/*
 * Has the x87 do the arithmetic and reports what it stored and which flags it raised. An operation
 * clears the status word, computes through volatile variables, which keep the compiler from
 * folding it away, and then reads the status. A MaskedX87 must live around the calls, as an
 * unmasked exception would trap instead of giving a result.
 */
#include "x87_oracle.h"

#include <bit>

#include "number_text_algorithm.h"

namespace soft_extended_tests {

namespace {

std::uint16_t statusWord() {
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    return status;
}

void clearStatus() { asm volatile("fnclex" : : : "memory"); }

}  // namespace

Outcome onX87(Operation operation, SoftExtended a, SoftExtended b) {
    // Loading or storing an 80-bit value raises no flag, even for a signalling NaN, so the status
    // read below holds the arithmetic's flags alone.
    volatile long double x = x87Of(a);
    volatile long double y = x87Of(b);
    volatile long double result;
    clearStatus();
    switch (operation) {
        case Operation::add: result = x + y; break;
        case Operation::subtract: result = x - y; break;
        case Operation::multiply: result = x * y; break;
        case Operation::divide: result = x / y; break;
        case Operation::squareRoot: {
            long double root = x;
            asm("fsqrt" : "+t"(root));
            result = root;
            break;
        }
    }
    const std::uint16_t status = statusWord();
    return {softOf(result), status & comparedFlags};
}

Outcome x87FromDouble(double value) {
    volatile double source = value;
    volatile long double result;
    clearStatus();
    // Widening is the operation under test here: loading a signalling NaN as a double raises
    // invalid, so the load has to follow the clear.
    result = source;
    const std::uint16_t status = statusWord();
    return {softOf(result), status & comparedFlags};
}

double x87ToDouble(SoftExtended value) {
    volatile long double source = x87Of(value);
    volatile double result = source;
    return result;
}

bool x87RootOfInteger(std::int32_t value, double& root) {
    long double x = value;
    clearStatus();
    asm("fsqrt" : "+t"(x));
    // The root is rounded twice, by fsqrt to 64 significant bits and by this store to the 53 of a
    // double.
    volatile double rounded = static_cast<double>(x);
    root = rounded;
    return (statusWord() & SoftExtended::invalidFlag) == 0;
}

namespace {

Outcome x87FromDoubleBits(std::uint64_t bits) { return x87FromDouble(std::bit_cast<double>(bits)); }

bool x87RootOf(std::int32_t value, std::uint64_t& bits) {
    double root;
    const bool valid = x87RootOfInteger(value, root);
    bits = std::bit_cast<std::uint64_t>(root);
    return valid;
}

}  // namespace

const Unit x87Unit = {
    onX87,
    [](SoftExtended a, SoftExtended b) { return relationsOf(x87Of(a), x87Of(b)); },
    [](std::int32_t value) { return softOf(static_cast<long double>(value)); },
    [](std::int64_t value) { return softOf(static_cast<long double>(value)); },
    x87FromDoubleBits,
    [](SoftExtended value) { return std::bit_cast<std::uint64_t>(x87ToDouble(value)); },
    x87RootOf,
    taskio::numberTextIn<long double>,
};

MaskedX87::MaskedX87() {
    asm volatile("fnstcw %0" : "=m"(saved_));
    const std::uint16_t masked = 0x037F;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(masked));
}

// The flags go first: restoring a control word that unmasks an exception whose flag is still set
// would trap at the next waiting x87 instruction.
MaskedX87::~MaskedX87() { asm volatile("fnclex\n\tfldcw %0" : : "m"(saved_)); }

}  // namespace soft_extended_tests
