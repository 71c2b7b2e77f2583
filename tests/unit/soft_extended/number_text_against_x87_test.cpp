// The number texts of the software core against those of the x87 unit: the
// same algorithm instantiated with both types, for the root of every 16-bit
// sum in each program's format and for random doubles, widths and decimals.
// Bytes and padding must be identical.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "cases.h"
#include "number_text_algorithm.h"
#include "number_texts.h"
#include "x87_oracle.h"

namespace {

using taskio::NumberText;
using taskio::SoftExtended;
using namespace soft_extended_tests;
using testing_support::rendered;

bool sameText(const NumberText& a, const NumberText& b) {
    return a.length == b.length && a.padding == b.padding && std::memcmp(a.bytes, b.bytes, a.length) == 0;
}

class CoreNumberTexts : public ::testing::Test {
protected:
    // Counts and reports the texts that differ; a few in full.
    void compare(std::uint64_t bits, std::int32_t width, std::int32_t decimals) {
        const NumberText x87 = taskio::numberTextIn<long double>(bits, width, decimals);
        const NumberText core = taskio::numberTextIn<SoftExtended>(bits, width, decimals);
        if (!sameText(x87, core) && ++differences_ <= 5)
            ADD_FAILURE() << "bits " << std::hex << bits << std::dec << ", width " << width << ", decimals " << decimals
                          << ": x87 \"" << rendered(x87) << "\", core \"" << rendered(core) << '"';
    }
    void TearDown() override { EXPECT_EQ(differences_, 0); }

    MaskedX87 masked_;
    int differences_ = 0;
};

// Each root computed by each side's own root, then written in the formats of
// pobeda (width 10), pobeda-w1 (1), pobeda-w1000 (1000) and pobeda-sci and
// the text round trip (the default form).
TEST_F(CoreNumberTexts, RootOfEverySumInEveryProgramsFormat) {
    struct Format {
        std::int32_t width, decimals;
    } formats[] = {{10, 0}, {1, 0}, {1000, 0}, {taskio::defaultRealWidth, -1}};
    for (std::int32_t sum = 0; sum <= 32767; ++sum) {
        double coreRoot;
        ASSERT_TRUE(taskio::softSquareRoot(sum, coreRoot));
        double x87Root;
        ASSERT_TRUE(x87RootOfInteger(sum, x87Root));
        const auto x87Bits = std::bit_cast<std::uint64_t>(x87Root);
        const auto coreBits = std::bit_cast<std::uint64_t>(coreRoot);
        for (const Format& format : formats) {
            const NumberText x87 = taskio::numberTextIn<long double>(x87Bits, format.width, format.decimals);
            const NumberText core = taskio::numberTextIn<SoftExtended>(coreBits, format.width, format.decimals);
            if (!sameText(x87, core) && ++differences_ <= 5)
                ADD_FAILURE() << "sum " << sum << ", width " << format.width << ": x87 \"" << rendered(x87)
                              << "\", core \"" << rendered(core) << '"';
        }
    }
}

// Doubles of every kind (denormals, the largest, infinities and NaNs among
// them), with widths and decimals around every rule: the narrow exponent
// forms, the fixed-form limit of 35 integer digits, decimals beyond 15.
// In shards of their own seeds, to keep each one short.
class RandomNumberTexts : public CoreNumberTexts, public ::testing::WithParamInterface<int> {};

TEST_P(RandomNumberTexts, DoublesWidthsAndDecimals) {
    Operands operands(9 + static_cast<std::uint64_t>(GetParam()));
    for (int i = 0; i < 100000; ++i) {
        const TextCase text = anyTextCase(operands, i);
        compare(text.bits, text.width, text.decimals);
        compare(text.bits, taskio::defaultRealWidth, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomNumberTexts, ::testing::Range(0, 3));

}  // namespace
