#include "cases.h"

#include <bit>
#include <limits>

namespace soft_extended_tests {

namespace {

using Wide = unsigned __int128;

constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;
constexpr int bias = 16383;

SoftExtended make(bool negative, int field, std::uint64_t significand) {
    // Exponent 0 holds denormals and zeros: no integer bit there; every
    // other exponent has it.
    if (field == 0)
        significand &= ~integerBit;
    else
        significand |= integerBit;
    return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | field)};
}

// The inverse of an odd number modulo 2^64.
std::uint64_t inverseOf(std::uint64_t odd) {
    std::uint64_t inverse = odd;  // right to 3 bits
    for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
    return inverse;
}

}  // namespace

SoftExtended validEncoding(SoftExtended v) {
    return make((v.signAndExponent & 0x8000) != 0, v.signAndExponent & 0x7FFF, v.significand);
}

std::vector<SoftExtended> edges() {
    const std::vector<SoftExtended> magnitudes = {
        {0, 0},                        // zero
        {1, 0},                        // the least denormal
        {integerBit - 1, 0},           // the largest denormal
        {integerBit, 1},               // the least normal
        {~std::uint64_t{0}, 0x7FFE},   // the largest normal
        {integerBit, 0x3FFF},          // one
        {integerBit + 1, 0x3FFF},      // its neighbour above
        {~std::uint64_t{0}, 0x3FFE},   // and below
        {0xA000000000000000, 0x4002},  // ten
        {0xCCCCCCCCCCCCCCCD, 0x3FFB},  // a tenth
        {integerBit, 0x7FFF},          // infinity
        {0xC000000000000001, 0x7FFF},  // a quiet NaN
        {0x8000000000000001, 0x7FFF},  // a signalling NaN
        {integerBit, 0},               // a pseudo-denormal of the least normal's value
        {0xC000000000000001, 0},       // another
        {0, 0x7FFF},                   // a pseudo-infinity
        {0x4000000000000001, 0x7FFF},  // a quiet pseudo-NaN
        {0x0000000000000001, 0x7FFF},  // a signalling one
        {0x4000000000000000, 0x3FFF},  // an unnormal one half
        {0x0000000000000001, 0x0001},  // an unnormal at the least exponent
        {~integerBit, 0x7FFE},         // an unnormal at the largest
        {0, 0x3FFF},                   // a zero significand under a non-zero exponent
    };
    std::vector<SoftExtended> values;
    for (std::uint16_t sign : {0x0000, 0x8000})
        for (SoftExtended v : magnitudes)
            values.push_back({v.significand, static_cast<std::uint16_t>(v.signAndExponent | sign)});
    return values;
}

std::uint64_t Operands::significandPattern() {
    const std::uint64_t r = random_();
    switch (random_() % 8) {
        case 0: return r;
        case 1: return r & ~((std::uint64_t{1} << (random_() % 64)) - 1);    // trailing zeros
        case 2: return (r & 7) << (random_() % 61);                          // a few bits
        case 3: return ~std::uint64_t{0} << (random_() % 64);                // ones, then zeros
        case 4: return ~std::uint64_t{0} >> (random_() % 64);                // zeros, then ones
        case 5: return integerBit | (r & 0xFF);                              // just above a power of two
        case 6: return integerBit | (std::uint64_t{1} << (random_() % 63));  // two bits
        default: return r | (r << 1) | (r << 2);                             // long runs of ones
    }
}

int Operands::field() {
    switch (random_() % 10) {
        case 0: return static_cast<int>(random_() % 0x8000);  // anywhere, infinities and NaNs among them
        case 1: return static_cast<int>(random_() % 70);      // denormals and the least normals
        case 2: return 0x7FFE - static_cast<int>(random_() % 70);
        default: return bias - 80 + static_cast<int>(random_() % 160);
    }
}

SoftExtended Operands::any() {
    const bool negative = random_() & 1;
    const std::uint64_t kind = random_() % 64;
    if (kind == 0) return make(negative, 0, 0);                                   // zero
    if (kind == 1) return make(negative, 0x7FFF, 0);                              // infinity
    if (kind == 2) return make(negative, 0x7FFF, significandPattern() | 1 << 3);  // NaN
    return make(negative, field(), significandPattern());
}

SoftExtended Operands::anyEncoding() {
    SoftExtended v = any();
    const std::uint64_t kind = random_() % 8;
    // The integer bit that the exponent does not ask for: a pseudo-denormal,
    // an unnormal, or a pseudo-infinity or pseudo-NaN.
    if (kind == 0) v.significand ^= integerBit;
    if (kind == 1) v = {v.significand & ~integerBit, static_cast<std::uint16_t>(v.signAndExponent | 0x7FFF)};
    return v;
}

SoftExtended Operands::near(SoftExtended near) {
    const int base = near.signAndExponent & 0x7FFF;
    int delta = static_cast<int>(random_() % 141) - 70;
    if (random_() & 1) delta = static_cast<int>(random_() % 5) - 2;
    int f = base + delta;
    if (f < 0) f = 0;
    if (f > 0x7FFE) f = 0x7FFE;
    return make(random_() & 1, f, significandPattern());
}

void Operands::addTie(SoftExtended& a, SoftExtended& b) {
    // b's lowest set bit is its bit k, and b lies k + 1 places below a: in
    // the aligned sum the bits past a's last are exactly one half.
    const int k = static_cast<int>(random_() % 63);
    const int fieldA = 200 + static_cast<int>(random_() % 32000);
    a = make(random_() & 1, fieldA, significandPattern());
    const std::uint64_t low = (random_() & ~((std::uint64_t{2} << k) - 1)) | (std::uint64_t{1} << k);
    b = make(random_() & 1, fieldA - (k + 1), low);
}

void Operands::multiplyTie(SoftExtended& a, SoftExtended& b) {
    // Odd factors of 33 and 32 bits: the product is odd with 64 or 65 bits,
    // and with 65 its last bit is exactly one half of the 64th.
    const std::uint64_t x = (random_() >> 31) | (std::uint64_t{1} << 32) | 1;
    const std::uint64_t y = (random_() >> 32) | (std::uint64_t{1} << 31) | 1;
    a = make(random_() & 1, bias - 200 + static_cast<int>(random_() % 400), x << 31);
    b = make(random_() & 1, bias - 200 + static_cast<int>(random_() % 400), y << 32);
}

void Operands::divideNearTie(SoftExtended& a, SoftExtended& b) {
    // With d odd below 2^63 and m = 2^64 + (-r / d mod 2^64) for a small odd
    // r, d x m + r is a multiple of 2^64; n = (d x m + r) / 2^64 fits 64
    // bits, and n / d = (m + r / d) / 2^64: an odd 65-bit m, a halfway point,
    // missed by less than 2^-124 relative.
    const std::uint64_t d = (random_() | (std::uint64_t{1} << 62) | 1) & ~integerBit;
    const std::int64_t r = static_cast<std::int64_t>(random_() % 64) * 2 - 63;
    const std::uint64_t mLow = (0 - static_cast<std::uint64_t>(r)) * inverseOf(d);
    const Wide low = Wide{d} * mLow + static_cast<Wide>(static_cast<__int128>(r));
    const std::uint64_t n = d + static_cast<std::uint64_t>(low >> 64);
    const int shiftN = std::countl_zero(n);
    const int fieldB = bias - 300 + static_cast<int>(random_() % 600);
    // n and d read as integers scaled alike: their exponent fields differ
    // by the difference of their leading-bit positions.
    b = make(random_() & 1, fieldB, d << 1);
    a = make(random_() & 1, fieldB + (62 - (63 - shiftN)), n << shiftN);
}

SoftExtended Operands::rootNearTie() {
    // s odd in [2^64, 2^65) with s^2 + r a multiple of 2^66 for a small r
    // with -r = 1 mod 8: (s^2 + r) / 2^66 fits 64 bits, and its root is s /
    // 2^33 less a tiny part, s being odd with 65 bits: near a halfway point.
    const std::int64_t r = -1 - 8 * static_cast<std::int64_t>(random_() % 32) + (random_() & 1 ? 8 * 64 : 0);
    const Wide mask = (Wide{1} << 66) - 1;
    const Wide c = static_cast<Wide>(-static_cast<__int128>(r)) & mask;
    Wide s = 1;
    for (int k = 3; k < 66; ++k)
        if ((((s * s - c) & mask) >> k) & 1) s += Wide{1} << (k - 1);
    s &= (Wide{1} << 65) - 1;
    if (s < (Wide{1} << 64)) s = (Wide{1} << 65) - s;
    const auto t = static_cast<std::uint64_t>(s);  // s = 2^64 + t
    const Wide x = Wide{t} * t + static_cast<Wide>(static_cast<__int128>(r));
    // s^2 + r = 2^128 + 2^65 t + x, with the low 66 bits zero.
    const Wide over64 = (Wide{1} << 64) + (Wide{t} << 1) + (x >> 64);
    const auto n = static_cast<std::uint64_t>(over64 >> 2);
    const int shift = std::countl_zero(n);
    // An even exponent keeps the root's digits.
    const int exponent = 2 * (static_cast<int>(random_() % 4000) - 2000) - shift + 63;
    return make(false, bias + exponent, n << shift);
}

double Operands::anyDouble() {
    const std::uint64_t sign = (random_() & 1) << 63;
    std::uint64_t exponent;
    switch (random_() % 6) {
        case 0: exponent = 0; break;
        case 1: exponent = 0x7FF; break;
        case 2: exponent = random_() % 40; break;
        case 3: exponent = 0x7FE - random_() % 40; break;
        default: exponent = random_() % 0x800; break;
    }
    const std::uint64_t fraction = significandPattern() & ((std::uint64_t{1} << 52) - 1);
    return std::bit_cast<double>(sign | (exponent << 52) | fraction);
}

void forEachCase(Operation operation, Operands& operands, const CaseCounts& counts, const PairCheck& check) {
    const std::vector<SoftExtended> edgeValues = edges();
    if (operation == Operation::squareRoot) {
        for (SoftExtended a : edgeValues) check(a, a);
        for (int i = 0; i < counts.random; ++i) {
            const SoftExtended a = operands.any();
            check(a, a);
        }
        for (int i = 0; i < counts.ties; ++i) {
            const SoftExtended a = operands.rootNearTie();
            check(a, a);
        }
        for (int i = 0; i < counts.encodings; ++i) {
            const SoftExtended a = operands.anyEncoding();
            check(a, a);
        }
        return;
    }
    for (SoftExtended a : edgeValues)
        for (SoftExtended b : edgeValues) check(a, b);
    for (int i = 0; i < counts.random; ++i) {
        const SoftExtended a = operands.any();
        if (operation == Operation::add || operation == Operation::subtract) {
            check(a, i % 4 == 0 ? operands.any() : operands.near(a));
        } else if (operation == Operation::multiply) {
            // Exponents that meet near the bottom and the top of the range too.
            SoftExtended b = operands.any();
            if (i % 2 == 0) b.signAndExponent = (b.signAndExponent & 0x8000) | (operands.bits() % 0x7FFF);
            check(a, validEncoding(b));
        } else {
            check(a, operands.any());
        }
    }
    for (int i = 0; i < counts.ties; ++i) {
        SoftExtended a, b;
        if (operation == Operation::add || operation == Operation::subtract) {
            operands.addTie(a, b);
            check(a, b);
            check(b, a);
        } else if (operation == Operation::multiply) {
            operands.multiplyTie(a, b);
            check(a, b);
            // The same tie moved into the denormal range, where fewer bits
            // are kept and the tie falls elsewhere.
            a.signAndExponent = (a.signAndExponent & 0x8000) | (1 + operands.bits() % 64);
            b.signAndExponent = (b.signAndExponent & 0x8000) | (0x3FFF - 64 + operands.bits() % 64);
            check(a, b);
        } else {
            operands.divideNearTie(a, b);
            check(a, b);
        }
    }
    if (operation == Operation::divide)
        for (int i = 0; i < counts.random / 4; ++i) check(operands.any(), SoftExtended(10));
    for (int i = 0; i < counts.encodings; ++i) {
        const SoftExtended a = operands.anyEncoding();
        check(a, operands.anyEncoding());
    }
}

void forEachComparison(Operands& operands, int random, int encodings, const PairCheck& check) {
    const std::vector<SoftExtended> edgeValues = edges();
    for (SoftExtended a : edgeValues)
        for (SoftExtended b : edgeValues) check(a, b);
    for (int i = 0; i < random; ++i) {
        const SoftExtended a = operands.any();
        SoftExtended b = i % 3 == 0 ? a : operands.near(a);
        if (i % 3 == 1) b.significand = a.significand;
        check(a, validEncoding(b));
    }
    for (int i = 0; i < encodings; ++i) {
        const SoftExtended a = operands.anyEncoding();
        check(a, operands.anyEncoding());
    }
}

std::vector<std::int64_t> integersToConvert(Operands& operands, int count) {
    std::vector<std::int64_t> integers = {0,
                                          1,
                                          -1,
                                          std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max(),
                                          std::numeric_limits<std::int64_t>::min(),
                                          std::numeric_limits<std::int64_t>::max()};
    for (int i = 0; i < count; ++i) integers.push_back(static_cast<std::int64_t>(operands.bits()) >> (i % 64));
    return integers;
}

std::vector<SoftExtended> valuesToNarrow(Operands& operands, int random, int encodings) {
    std::vector<SoftExtended> values;
    for (int i = 0; i < random; ++i) {
        SoftExtended v = operands.any();
        if (i % 2 == 0) v.signAndExponent = (v.signAndExponent & 0x8000) | (0x3FFF - 1100 + operands.bits() % 2200);
        values.push_back(validEncoding(v));
    }
    for (SoftExtended v : edges()) values.push_back(v);
    for (int i = 0; i < encodings; ++i) values.push_back(operands.anyEncoding());
    return values;
}

std::vector<std::int32_t> wideSums(Operands& operands, int random, int step) {
    std::vector<std::int32_t> sums = {std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int32_t>::min()};
    for (int i = 0; i < random; ++i) sums.push_back(static_cast<std::int32_t>(operands.bits()));
    for (std::int64_t n = 46340; n > 0; n -= step)
        for (std::int64_t square : {n * n - 1, n * n, n * n + n, n * n + n + 1})
            sums.push_back(static_cast<std::int32_t>(square));
    return sums;
}

TextCase anyTextCase(Operands& operands, int index) {
    double value = operands.anyDouble();
    if (index % 3 == 0) {
        const auto numerator = static_cast<double>(operands.bits() % 2000001) - 1000000.0;
        value = numerator / static_cast<double>(1u << (operands.bits() % 24));
    }
    const auto width = static_cast<std::int32_t>(operands.bits() % 45) - 5;
    const auto decimals = static_cast<std::int32_t>(operands.bits() % 24) - 4;
    return {std::bit_cast<std::uint64_t>(value), width, decimals};
}

}  // namespace soft_extended_tests
