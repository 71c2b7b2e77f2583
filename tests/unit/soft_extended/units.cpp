/*
 * Puts the software core behind the function table that the comparisons call. The arithmetic and
 * the conversion from double clear the core's flags, compute, and then read the flags masked to
 * the two compared ones, in that order, since a flag outlives the operation that raised it.
 * Relations, integer conversions, narrowing and number texts hand back values alone.
 */
#include "units.h"

#include <bit>
#include <cstdio>

#include "number_text_algorithm.h"

namespace soft_extended_tests {

const char* nameOf(Operation operation) {
    switch (operation) {
        case Operation::add: return "add";
        case Operation::subtract: return "sub";
        case Operation::multiply: return "mul";
        case Operation::divide: return "div";
        case Operation::squareRoot: return "sqrt";
    }
    return "?";
}

std::string shownBits(SoftExtended v) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%016llX", v.signAndExponent, static_cast<unsigned long long>(v.significand));
    return text;
}

Outcome onCore(Operation operation, SoftExtended a, SoftExtended b) {
    taskio::clearSoftExtendedFlags();
    SoftExtended result{};
    switch (operation) {
        case Operation::add: result = a + b; break;
        case Operation::subtract: result = a - b; break;
        case Operation::multiply: result = a * b; break;
        case Operation::divide: result = a / b; break;
        case Operation::squareRoot: result = squareRoot(a); break;
    }
    return {result, taskio::softExtendedFlags & comparedFlags};
}

namespace {

Outcome coreFromDouble(std::uint64_t bits) {
    taskio::clearSoftExtendedFlags();
    const SoftExtended value(std::bit_cast<double>(bits));
    return {value, taskio::softExtendedFlags & comparedFlags};
}

bool coreRootOf(std::int32_t value, std::uint64_t& bits) {
    double root;
    const bool valid = taskio::softSquareRoot(value, root);
    bits = std::bit_cast<std::uint64_t>(root);
    return valid;
}

}  // namespace

// The entries follow the order of Unit's fields. Doubles travel as bits, so that NaN payloads and
// the signs of zeros count in a comparison.
const Unit coreUnit = {
    onCore,
    relationsOf<SoftExtended>,
    [](std::int32_t value) { return SoftExtended(value); },
    [](std::int64_t value) { return SoftExtended(value); },
    coreFromDouble,
    [](SoftExtended value) { return std::bit_cast<std::uint64_t>(static_cast<double>(value)); },
    coreRootOf,
    taskio::numberTextIn<SoftExtended>,
};

}  // namespace soft_extended_tests
