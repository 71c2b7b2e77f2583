#include "soft_extended.h"

#include <bit>

#include "round_to_nearest_even.h"

namespace taskio {

std::uint32_t softExtendedFlags = 0;

namespace {

using Wide = unsigned __int128;

constexpr std::uint16_t signBit = 0x8000;
constexpr int exponentBias = 16383;
constexpr int infinityField = 0x7FFF;
constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t quietBit = std::uint64_t{1} << 62;
constexpr std::uint64_t half = std::uint64_t{1} << 63;

enum class Kind : std::uint8_t { zero, finite, infinity, nan };

// A value taken apart. A finite one has its significand normalised (integer
// bit set) and exponent is the unbiased exponent of that bit, also for a
// denormal.
struct Unpacked {
    Kind kind;
    bool negative;
    int exponent;
    std::uint64_t significand;
};

Unpacked unpack(SoftExtended a) {
    const bool negative = (a.signAndExponent & signBit) != 0;
    const int field = a.signAndExponent & 0x7FFF;
    const std::uint64_t significand = a.significand;
    if (field == infinityField) return {(significand << 1) == 0 ? Kind::infinity : Kind::nan, negative, 0, significand};
    if (significand == 0) return {Kind::zero, negative, 0, 0};
    const int shift = std::countl_zero(significand);
    return {Kind::finite, negative, (field == 0 ? 1 : field) - exponentBias - shift, significand << shift};
}

std::uint16_t signOf(bool negative) { return negative ? signBit : 0; }

SoftExtended zero(bool negative) { return {0, signOf(negative)}; }

SoftExtended infinity(bool negative) {
    return {integerBit, static_cast<std::uint16_t>(signOf(negative) | infinityField)};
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

int leadingZeros(Wide value) {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(value));
}

// Shifted right by distance bits; any 1 shifted out is kept in bit 0, so the
// result still tells an exact value from one just above it.
Wide shiftRightSticky(Wide value, int distance) {
    if (distance == 0) return value;
    if (distance >= 128) return value != 0;
    return (value >> distance) | ((value << (128 - distance)) != 0);
}

// The value significand x 2^(exponent - 127), bit 127 of significand set,
// rounded to the format: to a 64-bit significand, or in the denormal range
// to fewer bits, and to an infinity beyond the largest finite value.
SoftExtended roundAndPack(bool negative, int exponent, Wide significand) {
    int field = exponent + exponentBias;
    if (field <= 0) {
        significand = shiftRightSticky(significand, 1 - field);
        field = 0;
    }
    auto kept = static_cast<std::uint64_t>(significand >> 64);
    if (detail::roundsUp(kept, static_cast<std::uint64_t>(significand))) {
        if (++kept == 0) {  // carried past the integer bit
            kept = integerBit;
            ++field;
        } else if (field == 0 && (kept & integerBit) != 0) {  // a denormal rounded up to the least normal
            field = 1;
        }
    }
    if (field >= infinityField) return infinity(negative);
    return {kept, static_cast<std::uint16_t>(signOf(negative) | field)};
}

// A finite non-zero value put back in its normal encoding.
SoftExtended pack(const Unpacked& x) { return roundAndPack(x.negative, x.exponent, Wide{x.significand} << 64); }

// a + b with b's sign as given.
SoftExtended add(SoftExtended a, SoftExtended b, bool negateB) {
    Unpacked x = unpack(a);
    Unpacked y = unpack(b);
    if (x.kind == Kind::nan || y.kind == Kind::nan) return nanResult(a, x, b, y);
    y.negative = y.negative != negateB;
    if (x.kind == Kind::infinity) {
        if (y.kind == Kind::infinity && x.negative != y.negative) return invalidOperation();
        return infinity(x.negative);
    }
    if (y.kind == Kind::infinity) return infinity(y.negative);
    if (y.kind == Kind::zero) return x.kind == Kind::zero ? zero(x.negative && y.negative) : pack(x);
    if (x.kind == Kind::zero) return pack(y);

    // x is the larger in magnitude; both significands sit at bits 126..63.
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
        const Unpacked larger = y;
        y = x;
        x = larger;
    }
    const Wide larger = Wide{x.significand} << 63;
    const Wide smaller = shiftRightSticky(Wide{y.significand} << 63, x.exponent - y.exponent);
    const Wide result = x.negative == y.negative ? larger + smaller : larger - smaller;
    if (result == 0) return zero(false);  // an exact cancellation is +0
    const int shift = leadingZeros(result);
    return roundAndPack(x.negative, x.exponent + 1 - shift, result << shift);
}

// -1, 0 or 1 as |x| is below, equal to or above |y|; neither a NaN.
int compareMagnitudes(const Unpacked& x, const Unpacked& y) {
    if (x.kind != y.kind) return x.kind < y.kind ? -1 : 1;
    if (x.kind != Kind::finite) return 0;
    if (x.exponent != y.exponent) return x.exponent < y.exponent ? -1 : 1;
    if (x.significand != y.significand) return x.significand < y.significand ? -1 : 1;
    return 0;
}

// -1, 0 or 1 as a is below, equal to or above b; 2 when either is a NaN.
int compare(SoftExtended a, SoftExtended b) {
    const Unpacked x = unpack(a);
    const Unpacked y = unpack(b);
    if (x.kind == Kind::nan || y.kind == Kind::nan) return 2;
    if (x.kind == Kind::zero && y.kind == Kind::zero) return 0;
    if (x.negative != y.negative) return x.negative ? -1 : 1;
    const int magnitude = compareMagnitudes(x, y);
    return x.negative ? -magnitude : magnitude;
}

// floor(sqrt(n)), one bit at a time; remainder is left at n - root^2.
std::uint64_t integerSquareRoot(Wide n, Wide& remainder) {
    Wide root = 0;
    remainder = n;
    for (Wide bit = Wide{1} << 126; bit != 0; bit >>= 2) {
        if (remainder >= root + bit) {
            remainder -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return static_cast<std::uint64_t>(root);
}

}  // namespace

SoftExtended::SoftExtended(std::int64_t value) {
    if (value == 0) {
        *this = zero(false);
        return;
    }
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value)
                                             : static_cast<std::uint64_t>(value);
    const int shift = std::countl_zero(magnitude);
    significand = magnitude << shift;
    signAndExponent = static_cast<std::uint16_t>(signOf(negative) | (exponentBias + 63 - shift));
}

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
    const Unpacked x = unpack(*this);
    const std::uint64_t sign = x.negative ? std::uint64_t{1} << 63 : 0;
    const std::uint64_t infinityBits = sign | (std::uint64_t{0x7FF} << 52);
    std::uint64_t bits = sign;
    if (x.kind == Kind::nan) {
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

SoftExtended operator+(SoftExtended a, SoftExtended b) { return add(a, b, false); }

SoftExtended operator-(SoftExtended a, SoftExtended b) { return add(a, b, true); }

SoftExtended operator*(SoftExtended a, SoftExtended b) {
    const Unpacked x = unpack(a);
    const Unpacked y = unpack(b);
    if (x.kind == Kind::nan || y.kind == Kind::nan) return nanResult(a, x, b, y);
    const bool negative = x.negative != y.negative;
    if (x.kind == Kind::infinity || y.kind == Kind::infinity) {
        if (x.kind == Kind::zero || y.kind == Kind::zero) return invalidOperation();
        return infinity(negative);
    }
    if (x.kind == Kind::zero || y.kind == Kind::zero) return zero(negative);
    // The exact product: its leading bit is bit 127 or 126.
    const Wide product = Wide{x.significand} * y.significand;
    const int shift = (product >> 127) != 0 ? 0 : 1;
    return roundAndPack(negative, x.exponent + y.exponent + 1 - shift, product << shift);
}

SoftExtended operator/(SoftExtended a, SoftExtended b) {
    const Unpacked x = unpack(a);
    const Unpacked y = unpack(b);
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
    // 64 or 65 quotient bits from one division, one more from the remainder,
    // and whether anything is left: enough to round once.
    const Wide dividend = Wide{x.significand} << 64;
    Wide quotient = dividend / y.significand;
    Wide remainder = (dividend - quotient * y.significand) << 1;
    quotient <<= 1;
    if (remainder >= y.significand) {
        quotient |= 1;
        remainder -= y.significand;
    }
    const int shift = leadingZeros(quotient);
    const Wide significand = (quotient << shift) | (remainder != 0);
    return roundAndPack(negative, x.exponent - y.exponent + 62 - shift, significand);
}

SoftExtended squareRoot(SoftExtended a) {
    const Unpacked x = unpack(a);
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
