#include "soft_extended.h"

#include <bit>

namespace taskio {

std::uint32_t softExtendedFlags = 0;

namespace soft_detail {

namespace {

constexpr std::uint64_t quietBit = std::uint64_t{1} << 62;
constexpr std::uint64_t half = std::uint64_t{1} << 63;
// The double that the x87 stores for an operand it rejects: its default NaN.
constexpr std::uint64_t defaultNaNBits = 0xFFF8000000000000;

Unpacked unpack(SoftExtended a) {
    if (isNormal(a)) return normal(a);
    const bool negative = (a.signAndExponent & signBit) != 0;
    const unsigned field = a.signAndExponent & 0x7FFF;
    const std::uint64_t significand = a.significand;
    const Kind kind = detail::kindOf(significand, field);
    if (kind != Kind::finite) return {kind, negative, 0, significand};
    const int shift = std::countl_zero(significand);
    return {Kind::finite, negative, detail::exponentReadAs(significand, field) - exponentBias - shift,
            significand << shift};
}

// An operand of an encoding the x87 rejects makes any operation invalid,
// even with a NaN beside it.
bool eitherUnsupported(const Unpacked& x, const Unpacked& y) {
    return x.kind == Kind::unsupported || y.kind == Kind::unsupported;
}

// The default NaN of an invalid operation.
SoftExtended invalidOperation() {
    softExtendedFlags |= SoftExtended::invalidFlag;
    return {0xC000000000000000, 0xFFFF};
}

bool isSignalling(const Unpacked& x) { return x.kind == Kind::nan && (x.significand & quietBit) == 0; }

// The quiet NaN of an operation with a NaN operand: the NaN, or of two the
// one with the larger significand, made quiet. A signalling one is an
// invalid operation.
SoftExtended nanResult(SoftExtended a, const Unpacked& x, SoftExtended b, const Unpacked& y) {
    if (isSignalling(x) || isSignalling(y)) softExtendedFlags |= SoftExtended::invalidFlag;
    SoftExtended chosen = a;
    if (x.kind != Kind::nan || (y.kind == Kind::nan && (b.significand | quietBit) > (a.significand | quietBit)))
        chosen = b;
    chosen.significand |= quietBit;
    return chosen;
}

// A finite non-zero value put back in its normal encoding.
SoftExtended pack(const Unpacked& x) { return roundAndPack(x.negative, x.exponent, Wide{x.significand} << 64); }

// The magnitude as one number that orders as the values do: the kind, then
// the exponent, then the significand.
Wide magnitudeKey(const Unpacked& x) {
    const auto exponent = static_cast<std::uint32_t>(x.exponent + 2 * exponentBias);
    return (Wide{static_cast<std::uint32_t>(x.kind)} << 96) | (Wide{exponent} << 64) | x.significand;
}

// -1, 0 or 1 as x is below, equal to or above y; 2 when they are unordered:
// either is a NaN or of an encoding the x87 rejects.
[[gnu::always_inline]] inline int order(const Unpacked& x, const Unpacked& y) {
    if (x.kind >= Kind::nan || y.kind >= Kind::nan) return 2;
    if (x.kind == Kind::zero && y.kind == Kind::zero) return 0;
    if (x.negative != y.negative) return x.negative ? -1 : 1;
    const Wide keyX = magnitudeKey(x);
    const Wide keyY = magnitudeKey(y);
    const int magnitude = keyX < keyY ? -1 : keyX > keyY ? 1 : 0;
    return x.negative ? -magnitude : magnitude;
}

// Two normal operands, as the number texts compare, are ordered without a
// call.
int compare(SoftExtended a, SoftExtended b) {
    if (isNormal(a) && isNormal(b)) return order(normal(a), normal(b));
    return order(unpack(a), unpack(b));
}

// floor(sqrt(n)) for n from 2^126 to 2^128 - 1; remainder is left at
// n - root^2. Newton's steps on integers from a start above the root: the
// rounded-up root of the leading 16 bits, already right to about 7 bits, so a
// few steps reach it.
std::uint64_t integerSquareRoot(Wide n, Wide& remainder) {
    const auto leading = static_cast<std::uint32_t>(n >> 112) + 1;  // n < leading x 2^112
    std::uint32_t start = 0, rest = leading;
    for (std::uint32_t bit = 1u << 16; bit != 0; bit >>= 2) {
        if (rest >= start + bit) {
            rest -= start + bit;
            start = (start >> 1) + bit;
        } else {
            start >>= 1;
        }
    }
    if (rest != 0) ++start;
    Wide root = Wide{start} << 56;
    for (;;) {
        const Wide next = (root + n / root) >> 1;
        if (next >= root) break;
        root = next;
    }
    remainder = n - root * root;
    return static_cast<std::uint64_t>(root);
}

}  // namespace

// a + b with b's sign as given, for operands of every kind.
SoftExtended addAny(SoftExtended a, SoftExtended b, bool negateB) {
    const Unpacked x = unpack(a);
    Unpacked y = unpack(b);
    if (eitherUnsupported(x, y)) return invalidOperation();
    if (x.kind == Kind::nan || y.kind == Kind::nan) return nanResult(a, x, b, y);
    y.negative = y.negative != negateB;
    if (x.kind == Kind::infinity) {
        if (y.kind == Kind::infinity && x.negative != y.negative) return invalidOperation();
        return infinity(x.negative);
    }
    if (y.kind == Kind::infinity) return infinity(y.negative);
    if (y.kind == Kind::zero) return x.kind == Kind::zero ? zero(x.negative && y.negative) : pack(x);
    if (x.kind == Kind::zero) return pack(y);
    return addFinite(x, y);
}

// a x b for operands of every kind.
SoftExtended multiplyAny(SoftExtended a, SoftExtended b) {
    const Unpacked x = unpack(a);
    const Unpacked y = unpack(b);
    if (eitherUnsupported(x, y)) return invalidOperation();
    if (x.kind == Kind::nan || y.kind == Kind::nan) return nanResult(a, x, b, y);
    const bool negative = x.negative != y.negative;
    if (x.kind == Kind::infinity || y.kind == Kind::infinity) {
        if (x.kind == Kind::zero || y.kind == Kind::zero) return invalidOperation();
        return infinity(negative);
    }
    if (x.kind == Kind::zero || y.kind == Kind::zero) return zero(negative);
    return multiplyFinite(x, y);
}

// a / b for operands of every kind.
SoftExtended divideAny(SoftExtended a, SoftExtended b) {
    const Unpacked x = unpack(a);
    const Unpacked y = unpack(b);
    if (eitherUnsupported(x, y)) return invalidOperation();
    if (x.kind == Kind::nan || y.kind == Kind::nan) return nanResult(a, x, b, y);
    const bool negative = x.negative != y.negative;
    if (x.kind == Kind::infinity) return y.kind == Kind::infinity ? invalidOperation() : infinity(negative);
    if (y.kind == Kind::infinity) return zero(negative);
    if (y.kind == Kind::zero) {
        if (x.kind == Kind::zero) return invalidOperation();
        softExtendedFlags |= SoftExtended::divideByZeroFlag;
        return infinity(negative);
    }
    if (x.kind == Kind::zero) return zero(negative);
    return divideFinite(x, y);
}

}  // namespace soft_detail

using namespace soft_detail;

SoftExtended::SoftExtended(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (field == 0x7FF) {
        if (fraction == 0) {
            *this = infinity(negative);
            return;
        }
        significand = integerBit | (fraction << 11);
        if ((significand & quietBit) == 0) {
            softExtendedFlags |= invalidFlag;
            significand |= quietBit;
        }
        signAndExponent = static_cast<std::uint16_t>(signOf(negative) | infinityField);
        return;
    }
    if (field == 0) {
        if (fraction == 0) {
            *this = zero(negative);
            return;
        }
        // A denormal double: its leading bit becomes the integer bit.
        const int shift = std::countl_zero(fraction);
        significand = fraction << shift;
        signAndExponent = static_cast<std::uint16_t>(signOf(negative) | (exponentBias - 1074 + 63 - shift));
        return;
    }
    significand = integerBit | (fraction << 11);
    signAndExponent = static_cast<std::uint16_t>(signOf(negative) | (field - 1023 + exponentBias));
}

SoftExtended::operator double() const {
    // Built from the fields read here, not *this passed whole: GCC 12 then
    // takes the conversion for one that reads nothing through this, once
    // unpack's argument is split into scalars, and drops a caller's store of
    // the value it converts.
    const Unpacked x = unpack({significand, signAndExponent});
    const std::uint64_t sign = x.negative ? std::uint64_t{1} << 63 : 0;
    const std::uint64_t infinityBits = sign | (std::uint64_t{0x7FF} << 52);
    std::uint64_t bits = sign;
    if (x.kind == Kind::unsupported) {
        bits = defaultNaNBits;
    } else if (x.kind == Kind::nan) {
        bits = infinityBits | ((x.significand << 1) >> 12) | (std::uint64_t{1} << 51);
    } else if (x.kind == Kind::infinity) {
        bits = infinityBits;
    } else if (x.kind == Kind::finite) {
        const int field = x.exponent + 1023;
        if (field >= 0x7FF) {
            bits = infinityBits;
        } else if (field >= 1) {
            // 53 bits kept, the integer bit among them; a carry out of them
            // raises the exponent field through the addition.
            std::uint64_t kept = x.significand >> 11;
            if (detail::roundsUp(kept, x.significand << 53)) ++kept;
            bits = (static_cast<std::uint64_t>(field - 1) << 52) + kept;
            bits = (bits >> 52) >= 0x7FF ? infinityBits : sign | bits;
        } else {
            // A double denormal, in units of 2^-1074; rounding up to 2^52
            // units gives the least normal double.
            const int shift = -1011 - x.exponent;
            std::uint64_t kept = 0;
            std::uint64_t rest = 1;  // far below one half
            if (shift < 64) {
                kept = x.significand >> shift;
                rest = x.significand << (64 - shift);
            } else if (shift == 64) {
                rest = x.significand;
            }
            if (detail::roundsUp(kept, rest)) ++kept;
            bits = sign | kept;
        }
    }
    return std::bit_cast<double>(bits);
}

SoftExtended squareRoot(SoftExtended a) {
    const Unpacked x = unpack(a);
    if (x.kind == Kind::unsupported) return invalidOperation();
    if (x.kind == Kind::nan) return nanResult(a, x, a, x);
    if (x.kind == Kind::zero) return zero(x.negative);
    if (x.negative) return invalidOperation();
    if (x.kind == Kind::infinity) return a;
    // The significand widened to 127 or 128 bits so that what is left of the
    // exponent is even; its integer root has 64 bits.
    const int widening = (x.exponent & 1) != 0 ? 64 : 63;
    Wide remainder;
    const std::uint64_t root = integerSquareRoot(Wide{x.significand} << widening, remainder);
    // The root is never exactly halfway: (root + 1/2)^2 is no integer. It is
    // above halfway when the remainder exceeds the root.
    const std::uint64_t rest = remainder > root ? half + 1 : remainder != 0;
    return roundAndPack(false, 63 + (x.exponent - 63 - widening) / 2, (Wide{root} << 64) | rest);
}

bool operator==(SoftExtended a, SoftExtended b) { return compare(a, b) == 0; }

bool operator<(SoftExtended a, SoftExtended b) { return compare(a, b) == -1; }

bool operator<=(SoftExtended a, SoftExtended b) {
    const int order = compare(a, b);
    return order == -1 || order == 0;
}

bool softSquareRoot(std::int32_t value, double& root) {
    const std::uint32_t earlier = softExtendedFlags;
    softExtendedFlags = 0;
    root = static_cast<double>(squareRoot(SoftExtended(value)));
    const bool valid = (softExtendedFlags & SoftExtended::invalidFlag) == 0;
    softExtendedFlags |= earlier;
    return valid;
}

}  // namespace taskio
