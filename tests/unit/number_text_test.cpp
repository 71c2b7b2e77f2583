// Number texts of doubles: square roots in every form, the edges of the fixed
// and exponent forms, the width and decimals rules, and values that must
// format without trapping. Every test here runs under the run's trapping
// floating-point setting, as the programs do.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "floating_point.h"
#include "floating_point_state.h"
#include "number_text.h"
#include "number_texts.h"
#include "numbers.h"
#include "pending_code.h"
#include "temp_folder.h"

namespace {

using testing_support::takeCode;

using testing_support::bitsOf;
using testing_support::fromBits;
using testing_support::rendered;

constexpr int none = -1;           // decimals not given
constexpr int defaultForm = -100;  // width marker: neither width nor decimals

struct Row {
    double value;
    int width;
    int decimals;
    std::string text;
};

std::string blanks(std::size_t count) { return std::string(count, ' '); }

// Values are shown by their bits: printing a signalling NaN as a double
// could itself trap.
std::string describe(const Row& row) {
    const std::uint64_t bits = bitsOf(row.value);
    char text[96];
    if (row.width == defaultForm)
        std::snprintf(text, sizeof text, "bits %016llX, default form", static_cast<unsigned long long>(bits));
    else
        std::snprintf(text, sizeof text, "bits %016llX, width %d, decimals %d", static_cast<unsigned long long>(bits),
                      row.width, row.decimals);
    return text;
}

// Loads the run's floating-point setting for the test and restores the
// previous one afterwards. Each step also checks that no exception the
// setting would report is pending.
class NumberTextTest : public ::testing::Test {
protected:
    void SetUp() override { taskio::cpu::loadFloatingPointSetting(); }

    void TearDown() override {
        expectNothingPending("at the end of the test");
        saved_.restore();
    }

    static void expectNothingPending(const std::string& where) {
        EXPECT_FALSE(testing_support::FloatingPointState::trapPending())
            << "floating-point exception pending " << where;
    }

    static std::string textOf(const Row& row) {
        return rendered(row.width == defaultForm ? taskio::numberText(row.value, taskio::defaultRealWidth, none)
                                                 : taskio::numberText(row.value, row.width, row.decimals));
    }

    // numberText for every row, realToText for the default ones, and
    // writeReal of all rows into one file, compared byte for byte.
    static void check(const std::vector<Row>& rows) {
        std::string expectedFile;
        for (const Row& row : rows) {
            EXPECT_EQ(textOf(row), row.text) << describe(row);
            if (row.width == defaultForm) {
                taskio::ShortText text;
                taskio::realToText(row.value, text);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.bytes), text.length), row.text)
                    << "realToText, " << describe(row);
            }
            expectNothingPending(describe(row));
            expectedFile += row.text;
        }

        testing_support::TempFolder dir{testing_support::asWorkingFolder};
        taskio::TaskFile file;
        taskio::bindFile(file, "reals.out");
        taskio::openOutput(file);
        for (const Row& row : rows) {
            if (row.width == defaultForm)
                taskio::writeReal(file, row.value);
            else
                taskio::writeReal(row.width, row.decimals, file, row.value);
        }
        taskio::closeFile(file);
        EXPECT_EQ(takeCode(), 0);
        EXPECT_EQ(dir.read("reals.out"), expectedFile) << "bytes written by writeReal";
        expectNothingPending("after writeReal");
    }

private:
    testing_support::FloatingPointState saved_;
};

TEST_F(NumberTextTest, RootsAsWholeNumbersAndInTheDefaultForm) {
    struct RootText {
        double value;
        std::string whole;
        std::string defaultText;
    };
    const RootText roots[] = {
        {taskio::squareRoot(0), "0", " 0.00000000000000E+000"},
        {taskio::squareRoot(2), "1", " 1.41421356237310E+000"},
        {1.5, "2", " 1.50000000000000E+000"},
        {2.5, "3", " 2.50000000000000E+000"},
        {taskio::squareRoot(93), "10", " 9.64365076099296E+000"},
        {taskio::squareRoot(9901), "100", " 9.95037687728460E+001"},
        {taskio::squareRoot(32767), "181", " 1.81016573826818E+002"},
    };
    std::vector<Row> rows;
    for (const RootText& w : roots) {
        rows.push_back({w.value, 10, 0, blanks(10 - w.whole.size()) + w.whole});
        rows.push_back({w.value, 1, 0, w.whole});
        rows.push_back({w.value, 1000, 0, blanks(1000 - w.whole.size()) + w.whole});
        rows.push_back({w.value, defaultForm, none, w.defaultText});
    }
    check(rows);
}

TEST_F(NumberTextTest, FixedAndExponentFormsAtTheirEdges) {
    const double root2 = taskio::squareRoot(2);
    check({
        {123.456, 0, 2, "123.46"},
        {0.006, 0, 2, "0.01"},
        {0.001, 0, 2, "0.00"},
        {2.0 / 3.0, 0, 20, "0.666666666666667"},
        {-0.4, 10, 0, blanks(8) + "-0"},
        {-1.5, 10, 0, blanks(8) + "-2"},
        {1.2345678901234568e17, 0, 0, "123456789012346000"},
        {1e36, 10, 0, " 1.00000000000000E+036"},
        {root2, 12, none, " 1.4142E+000"},
        {root2, 5, none, " 1.4E+000"},
        {-123.456, defaultForm, none, "-1.23456000000000E+002"},
        {0.01, defaultForm, none, " 1.00000000000000E-002"},
        {0.9999999999999996, defaultForm, none, " 1.000000000000000E+000"},
        {-0.0, defaultForm, none, "-0.00000000000000E+000"},
        {fromBits(0x7FF0000000000000), defaultForm, none, blanks(18) + "+Inf"},
        {fromBits(0x7FF8000000000000), 10, 0, blanks(7) + "Nan"},
    });
}

TEST_F(NumberTextTest, WidthAndDecimalsCombinations) {
    const double root2 = taskio::squareRoot(2);
    const std::string root2Default = " 1.41421356237310E+000";
    check({
        // Both given, widths below 9 included: the fixed form, padded or bare.
        {0.5, 0, 0, "1"},
        {-0.0, 10, 0, blanks(8) + "-0"},
        {3.14159, 5, 3, "3.142"},
        {3.14159, 8, 3, "   3.142"},
        {3.14159, 2, 3, "3.142"},
        {-1.25, 1000, 2, blanks(995) + "-1.25"},
        {7, 256, 0, blanks(255) + "7"},
        {7, 1000, 0, blanks(999) + "7"},
        {0.996, 0, 2, "1.00"},
        {99.996, 0, 2, "100.00"},
        // Decimals above 15 count as 15; the digit budget still holds.
        {1.5, 0, 16, "1.500000000000000"},
        {1.5, 0, 1000, "1.500000000000000"},
        {1.0 / 3.0, 0, 15, "0.333333333333333"},
        {0.001, 0, 15, "0.001000000000000"},
        {123.456, 0, 16, "123.456000000000000"},
        {123456789012345.7, 0, 2, "123456789012346.00"},
        // Width without decimals: 15 digits from 22 up, width - 7 below,
        // and a width below 9 counts as 9.
        {root2, 0, none, " 1.4E+000"},
        {root2, 8, none, " 1.4E+000"},
        {root2, 9, none, " 1.4E+000"},
        {root2, 10, none, " 1.41E+000"},
        {root2, 21, none, " 1.4142135623731E+000"},
        {root2, 22, none, root2Default},
        {root2, 30, none, blanks(8) + root2Default},
        {root2, 256, none, blanks(234) + root2Default},
        {root2, 1000, none, blanks(978) + root2Default},
        {-2.5, 9, none, "-2.5E+000"},
        {9.96, 9, none, " 1.00E+001"},  // the carry's extra digit is kept
        // A negative width is no width: neither padding nor fewer digits.
        {root2, -5, none, root2Default},
        {root2, -5, 0, "1"},
        // Negative decimals are decimals not given.
        {root2, 10, -7, " 1.41E+000"},
        {1.5, 0, -2, " 1.5E+000"},
        {root2, -1, -1, root2Default},
    });
}

// Values exactly halfway between two texts, which no program writes: each
// rounds away from zero, whether the half lies in the fraction or in the
// integer digits past the last one the text has room for. Width 0 without
// decimals leaves room for two digits.
TEST_F(NumberTextTest, ExactHalvesAtWidthZeroRoundAwayFromZero) {
    check({
        {1.25, 0, none, " 1.3E+000"},
        {-1.25, 0, none, "-1.3E+000"},
        {0.125, 0, none, " 1.3E-001"},
        {125, 0, none, " 1.3E+002"},
        {-125, 0, none, "-1.3E+002"},
        {99.5, 0, none, " 1.00E+002"},
        {1.5, 0, 0, "2"},
        {2.5, 0, 0, "3"},
        {-0.5, 0, 0, "-1"},
        {-2.5, 0, 0, "-3"},
        {0.0625, 0, 3, "0.063"},
        {1234567890123425, 0, 0, "1234567890123430"},
    });
}

TEST_F(NumberTextTest, CarryAddsALeadingDigit) {
    check({
        {0.9999999999999996, defaultForm, none, " 1.000000000000000E+000"},
        {-0.9999999999999996, defaultForm, none, "-1.000000000000000E+000"},
        {9.999999999999996, defaultForm, none, " 1.000000000000000E+001"},
        {0.9999999999999996, 25, none, "   1.000000000000000E+000"},
    });
    taskio::ShortText text;
    taskio::realToText(0.9999999999999996, text);
    EXPECT_EQ(text.length, 23);
}

TEST_F(NumberTextTest, DigitCountNearPowersOfTenAndTheFixedFormLimit) {
    check({
        // 1e35 is stored as 9.99...968e34 and 1.5e35 as 1.49...953e35: the
        // decimal exponent is 35, still the fixed form.
        {1e35, 0, 0, "1" + std::string(35, '0')},
        {1.5e35, 0, 0, "15" + std::string(34, '0')},
        {1.5e36, 0, 2, " 1.50000000000000E+036"},
        {1e35, defaultForm, none, " 1.00000000000000E+035"},
        // Within the allowance below 10 the quotient 0.99...982 counts as an
        // integer digit 0, which takes a unit of the digit budget.
        {9.9999999999999982, 0, 15, "10.000000000000000"},
        {9.9999999999999982, defaultForm, none, " 1.00000000000000E+001"},
        // 0.0999...978 is within the allowance below 0.1: not scaled by 10,
        // so its 15 digits start at the first place after the point.
        {0.09999999999999998, defaultForm, none, " 1.00000000000000E-001"},
        {0.09999999999999998, 0, 15, "0.100000000000000"},
    });
}

TEST_F(NumberTextTest, NonFiniteAndExtremeValuesFormatWithoutTrapping) {
    const double plusInf = fromBits(0x7FF0000000000000);
    const double minusInf = fromBits(0xFFF0000000000000);
    const double nans[] = {
        fromBits(0x7FF8000000000000),  // quiet
        fromBits(0xFFF8000000000000),  // quiet, negative
        fromBits(0x7FF0000000000001),  // signalling
        fromBits(0x7FF4000000000000),  // signalling
        fromBits(0xFFF7FFFFFFFFFFFF),  // signalling, negative
        fromBits(0x7FFFFFFFFFFFFFFF),  // quiet, full payload
    };
    std::vector<Row> rows = {
        {plusInf, defaultForm, none, blanks(18) + "+Inf"},
        {minusInf, defaultForm, none, blanks(18) + "-Inf"},
        {plusInf, 10, 0, blanks(6) + "+Inf"},
        {minusInf, 0, 2, "-Inf"},
        {plusInf, 1000, 0, blanks(996) + "+Inf"},
        // The width of a text without decimals counts as 9 only for finite
        // values.
        {minusInf, 5, none, " -Inf"},
        {plusInf, 0, none, "+Inf"},
        {minusInf, -3, none, "-Inf"},

        {1e300, defaultForm, none, " 1.00000000000000E+300"},
        {1e300, 10, 0, " 1.00000000000000E+300"},
        {-1e300, 0, 2, "-1.00000000000000E+300"},
        {1e300, 5, none, " 1.0E+300"},
        {1e36, defaultForm, none, " 1.00000000000000E+036"},
        {DBL_MAX, defaultForm, none, " 1.79769313486232E+308"},
        {-DBL_MAX, 1000, 3, blanks(978) + "-1.79769313486232E+308"},
        {DBL_MAX, 0, 15, " 1.79769313486232E+308"},
        {DBL_MIN, defaultForm, none, " 2.22507385850720E-308"},
        {fromBits(0x000FFFFFFFFFFFFF), defaultForm, none, " 2.22507385850720E-308"},
        {fromBits(1), defaultForm, none, " 4.94065645841247E-324"},
        {-fromBits(1), 0, 2, "-0.00"},
        {fromBits(1), 0, 15, "0.000000000000000"},
        {fromBits(1), 9, none, " 4.9E-324"},
        {1e-5, defaultForm, none, " 1.00000000000000E-005"},
    };
    for (const double& nan : nans) {
        rows.push_back({nan, defaultForm, none, blanks(19) + "Nan"});
        rows.push_back({nan, 10, 0, blanks(7) + "Nan"});
        rows.push_back({nan, 0, 2, "Nan"});
        rows.push_back({nan, 4, none, " Nan"});
    }
    check(rows);
}

}  // namespace
