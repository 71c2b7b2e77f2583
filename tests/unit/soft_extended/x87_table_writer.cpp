// Writes the x87's answers, x87_table.txt, to standard output: the questions
// drawn from fixed seeds and hand-picked edges, each answered by the x87 of
// this machine. The build's target soft_extended_x87_table writes it into
// the source tree.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"
#include "x87_oracle.h"
#include "x87_table.h"

namespace {

using namespace soft_extended_tests;

// Gathers the questions of all groups as strings in one list, then has answerTo work out each from
// its text and prints it under the head. Each ask function only appends to that list and draws
// from Operands seeded for it alone, so the groups do not share one random sequence. The order of
// the calls in main is the order of the lines in the table.
const char head[] = R"(# The x87's answers to what the software extended core is asked, written on
# x86-64 by soft_extended_x87_table_writer (cmake --build BUILD --target
# soft_extended_x87_table) from the x87 at 64-bit precision, round to
# nearest, every exception masked. The unit tests check every answer against
# the x87 on x86-64, and the core against every answer in every build that
# has the core.
#
# One case a line: the question, " = ", the answer; the words of each are
# separated by one blank, and a line that starts with # is a comment. An
# extended value is SSSS:MMMMMMMMMMMMMMMM, its sign and exponent and then its
# significand in hexadecimal, as stored; a double is the 16 hexadecimal
# digits of its bits; a text is its bytes in double quotes; flags are one
# hexadecimal digit, the invalid flag 1 plus the zero-divide flag 4.
#
#   add A B = R F         A + B rounded, and the flags raised; sub, mul and
#                         div alike. When A and B are both NaNs, which
#                         payload the result keeps is left open: R is NaN.
#   sqrt A = R F          the square root of A
#   cmp A B = O           O is <, =, > or ? (unordered), which gives all six
#                         relations
#   int32 N = R           N converted exactly; int64 alike
#   fromdouble D = R F    the double widened exactly
#   todouble A = D        A rounded to double
#   root N = D "T" "E"    the root of the integer N as the programs take it:
#                         its double D, the text T of no decimals that the
#                         widths 10, 1 and 1000 put after width - length
#                         blanks, and the text E of the default form
#   root N = invalid      the root of N is an invalid operation; N..M asks
#                         it of every integer from N to M
#   text D W P = B "T"    the number text of D with width W and decimals P:
#                         B blanks, then T
)";

using Questions = std::vector<std::string>;

// A few of each kind of case that the tests against the x87 run by the
// million: every edge, random operands, ties and near-ties, and any
// encoding.
constexpr CaseCounts arithmeticCases = {600, 300, 100};

void askArithmetic(Questions& questions) {
    std::uint64_t seed = 101;
    for (Operation operation :
         {Operation::add, Operation::subtract, Operation::multiply, Operation::divide, Operation::squareRoot}) {
        // Every operation has a seed of its own, 101 for add up to 105 for squareRoot. The
        // comparisons go on with 106, so a sixth operation here would take a seed that is already
        // in use.
        Operands operands(seed++);
        forEachCase(operation, operands, arithmeticCases, [&](SoftExtended a, SoftExtended b) {
            // answerTo gets nothing but this text, so the operands go in as their stored bits; a
            // decimal number could round and ask something else.
            std::string question = std::string(nameOf(operation)) + " " + shownBits(a);
            // The callback receives b for a square root too, but the format of sqrt has a single
            // operand.
            if (operation != Operation::squareRoot) question += " " + shownBits(b);
            questions.push_back(question);
        });
    }
}

void askComparisons(Questions& questions) {
    Operands operands(106);
    forEachComparison(operands, 1000, 200, [&](SoftExtended a, SoftExtended b) {
        questions.push_back("cmp " + shownBits(a) + " " + shownBits(b));
    });
}

void askConversions(Questions& questions) {
    Operands operands(107);
    for (std::int64_t n : integersToConvert(operands, 250)) {
        questions.push_back("int64 " + std::to_string(n));
        // The cast keeps the low 32 bits, so integers outside that range still give a question:
        // 4294967297 is asked as 1, and 2147483648 as -2147483648.
        questions.push_back("int32 " + std::to_string(static_cast<std::int32_t>(n)));
    }
    for (int i = 0; i < 1000; ++i)
        questions.push_back("fromdouble " + hexBits(std::bit_cast<std::uint64_t>(operands.anyDouble())));
    for (SoftExtended v : valuesToNarrow(operands, 1000, 100)) questions.push_back("todouble " + shownBits(v));
}

// Every 16-bit sum, and 32-bit ones.
void askRoots(Questions& questions) {
    // All 32768 negative sums share one line because they share one answer, invalid. The sums from
    // 0 up have roots of their own and need a line each.
    questions.push_back("root -32768..-1");
    for (std::int32_t sum = 0; sum <= 32767; ++sum) questions.push_back("root " + std::to_string(sum));
    Operands operands(108);
    for (std::int32_t sum : wideSums(operands, 1000, 463)) questions.push_back("root " + std::to_string(sum));
}

// Doubles of every kind with widths and decimals around every rule, each
// also in the default form.
void askTexts(Questions& questions) {
    Operands operands(109);
    for (int i = 0; i < 1500; ++i) {
        const TextCase text = anyTextCase(operands, i);
        const std::string bits = hexBits(text.bits);
        questions.push_back("text " + bits + " " + std::to_string(text.width) + " " + std::to_string(text.decimals));
        // Decimals of -1 ask for the default form, with the default width in place of the one
        // drawn.
        questions.push_back("text " + bits + " " + std::to_string(taskio::defaultRealWidth) + " -1");
    }
}

}  // namespace

int main() {
    // Lives until main returns, so it covers every answer: an x87 exception that is not masked
    // traps instead of delivering a result.
    const MaskedX87 masked;
    Questions questions;
    askArithmetic(questions);
    askComparisons(questions);
    askConversions(questions);
    askRoots(questions);
    askTexts(questions);
    std::fputs(head, stdout);
    for (const std::string& question : questions) {
        // The string that is asked is also the string that is printed, so a test that reads the
        // line back asks exactly the same question.
        const std::string line = question + " = " + answerTo(question, x87Unit) + "\n";
        std::fputs(line.c_str(), stdout);
    }
    return std::ferror(stdout) != 0;
}
