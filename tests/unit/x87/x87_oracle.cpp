#include "x87_oracle.h"

#include <bit>
#include <cstdio>

namespace x87_oracle {

namespace {

using Wide = unsigned __int128;

constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;
constexpr int bias = 16383;

std::uint16_t statusWord() {
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    return status;
}

void clearStatus() { asm volatile("fnclex" : : : "memory"); }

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

std::string shownBits(SoftExtended v) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%016llX", v.signAndExponent, static_cast<unsigned long long>(v.significand));
    return text;
}

const char* nameOf(Operation operation) {
    switch (operation) {
        case Operation::add: return "+";
        case Operation::subtract: return "-";
        case Operation::multiply: return "*";
        case Operation::divide: return "/";
        case Operation::squareRoot: return "sqrt";
    }
    return "?";
}

Outcome onX87(Operation operation, SoftExtended a, SoftExtended b) {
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

Outcome x87FromDouble(double value) {
    volatile double source = value;
    volatile long double result;
    clearStatus();
    result = source;
    const std::uint16_t status = statusWord();
    return {softOf(result), status & comparedFlags};
}

double x87ToDouble(SoftExtended value) {
    volatile long double source = x87Of(value);
    volatile double result = source;
    return result;
}

double x87RootOfInteger(std::int32_t value) {
    long double x = value;
    asm("fsqrt" : "+t"(x));
    volatile double rounded = static_cast<double>(x);
    return rounded;
}

MaskedX87::MaskedX87() {
    asm volatile("fnstcw %0" : "=m"(saved_));
    const std::uint16_t masked = 0x037F;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(masked));
}

MaskedX87::~MaskedX87() { asm volatile("fnclex\n\tfldcw %0" : : "m"(saved_)); }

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

}  // namespace x87_oracle
