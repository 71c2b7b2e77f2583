/*
 * Reads the compiled-in table into questions with their expected answers, and puts a question to a
 * unit so that its answer comes back in the table's own notation, ready to compare as a string. A
 * question is split at spaces, its first word picks the operation, the others are parsed strictly,
 * and the unit's function table does the work. What cannot be parsed is answered "malformed"
 * instead of being skipped. The views in the cases point into the table's static text, so nothing
 * has to own them.
 */
#include "x87_table.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

namespace soft_extended_tests {

// The table's text, compiled in from x87_table.txt by the build.
extern const char x87TableText[];

namespace {

// Words are parted by exactly one space: two in a row give an empty word, while a single trailing
// one adds none. The views are good only as long as the text they point into.
std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const std::size_t end = text.find(' ');
        words.push_back(text.substr(0, end));
        // Without this break npos + 1 would wrap to 0, nothing would be removed and the loop would
        // never end.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return words;
}

template <class Integer>
std::optional<Integer> integerOf(std::string_view word, int base) {
    Integer value;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    // from_chars stops at the first character that is no digit, so "12x" parses as 12 and only the
    // check of end rejects it. A number too large for Integer is rejected through error.
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// SSSS:MMMMMMMMMMMMMMMM: sign and exponent, then significand.
std::optional<SoftExtended> extendedOf(std::string_view word) {
    if (word.size() != 21 || word[4] != ':') return std::nullopt;
    const auto signAndExponent = integerOf<std::uint16_t>(word.substr(0, 4), 16);
    const auto significand = integerOf<std::uint64_t>(word.substr(5), 16);
    if (!signAndExponent || !significand) return std::nullopt;
    return SoftExtended(*significand, *signAndExponent);
}

std::string flagsOf(std::uint32_t flags) {
    // One hex digit and the terminator. The flags sit as in the x87 status word, so invalid shows
    // as 1, zero divide as 4 and both as 5.
    char digit[2];
    std::snprintf(digit, sizeof digit, "%X", flags & 0xF);
    return digit;
}

std::string resultOf(Operation operation, SoftExtended a, SoftExtended b, const Outcome& outcome) {
    // The word NaN replaces the bits only if the result really is one; any other result of two
    // NaNs is shown in full and so differs from the table. The flags count either way.
    const bool openNaN = payloadLeftOpen(operation, a, b) && isNaN(outcome.value);
    return (openNaN ? std::string("NaN") : shownBits(outcome.value)) + " " + flagsOf(outcome.flags);
}

// The relations that each order gives: == <= >= when equal, != < <= when
// below, != > >= when above, and only != when unordered.
std::string orderOf(unsigned relations) {
    switch (relations) {
        case 0x29: return "=";
        case 0x0E: return "<";
        case 0x32: return ">";
        case 0x02: return "?";
    }
    // Relations that contradict each other fit no order: == <= >= together with != gives 2B. Shown
    // as they are, they cannot pass for one of the four answers.
    char text[32];
    std::snprintf(text, sizeof text, "relations %02X", relations);
    return text;
}

std::string quoted(const taskio::NumberText& text) {
    return '"' + std::string(reinterpret_cast<const char*>(text.bytes), text.length) + '"';
}

// A text of 3 characters in width 10 is owed 7 blanks; one as long as the width or longer gets
// none, and is not cut.
std::uint32_t paddingFor(std::int32_t width, const taskio::NumberText& text) {
    return width > text.length ? static_cast<std::uint32_t>(width - text.length) : 0;
}

// Leaves the padding out on purpose: rootAnswer compares texts of different widths and checks
// their blanks apart.
bool sameText(const taskio::NumberText& a, const taskio::NumberText& b) {
    return a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
}

// The root's double, the text that the widths 10, 1 and 1000 give with no
// decimals before the blanks that fill the width, and the default text; any
// width whose text is not that one with those blanks, and a padded default
// text, are named after them.
std::string rootAnswer(std::int32_t sum, const Unit& unit) {
    std::uint64_t bits;
    if (!unit.rootOf(sum, bits)) return "invalid";
    const taskio::NumberText bare = unit.numberText(bits, 1, 0);
    std::string answer = hexBits(bits) + " " + quoted(bare);
    const taskio::NumberText standard = unit.numberText(bits, taskio::defaultRealWidth, -1);
    answer += " " + quoted(standard);
    // A width that agrees adds nothing, so one short answer vouches for all three; one that
    // disagrees lengthens the answer and so shows up in the comparison.
    for (std::int32_t width : {1, 10, 1000}) {
        const taskio::NumberText text = unit.numberText(bits, width, 0);
        if (!sameText(text, bare) || text.padding != paddingFor(width, text))
            answer += " width " + std::to_string(width) + ": " + std::to_string(text.padding) + quoted(text);
    }
    if (standard.padding != 0) answer += " default form padded by " + std::to_string(standard.padding);
    return answer;
}

// The root of one sum, or "invalid" when every sum of the range is.
std::string rootsAnswer(std::string_view word, const Unit& unit) {
    std::int32_t from, to;
    if (!sumsAsked(word, from, to)) return "malformed";
    if (from == to) return rootAnswer(from, unit);
    // The counter is wider than the sums: for a range ending at 2147483647 a 32-bit one would
    // overflow instead of passing the end.
    for (std::int64_t sum = from; sum <= to; ++sum) {
        std::uint64_t bits;
        if (unit.rootOf(static_cast<std::int32_t>(sum), bits))
            return "valid at " + std::to_string(sum) + ": " + hexBits(bits);
    }
    return "invalid";
}

std::optional<Operation> operationNamed(std::string_view tag) {
    for (Operation operation :
         {Operation::add, Operation::subtract, Operation::multiply, Operation::divide, Operation::squareRoot})
        if (tag == nameOf(operation)) return operation;
    return std::nullopt;
}

// Expects at least one word, which answerTo makes sure of. An unknown tag or a wrong number of
// arguments falls through to the last return.
std::string answerOf(const std::vector<std::string_view>& words, const Unit& unit) {
    const std::string_view tag = words[0];
    const std::size_t arguments = words.size() - 1;
    if (const auto operation = operationNamed(tag)) {
        const std::size_t operands = *operation == Operation::squareRoot ? 1 : 2;
        if (arguments != operands) return "malformed";
        const auto a = extendedOf(words[1]);
        // For the square root operands is 1, so b is read from the same word as a, and the unit
        // gets its one operand twice.
        const auto b = extendedOf(words[operands]);
        if (!a || !b) return "malformed";
        return resultOf(*operation, *a, *b, unit.operate(*operation, *a, *b));
    }
    if (tag == "cmp" && arguments == 2) {
        const auto a = extendedOf(words[1]);
        const auto b = extendedOf(words[2]);
        if (!a || !b) return "malformed";
        return orderOf(unit.relations(*a, *b));
    }
    if (tag == "int32" && arguments == 1) {
        const auto n = integerOf<std::int32_t>(words[1], 10);
        return n ? shownBits(unit.fromInt32(*n)) : "malformed";
    }
    if (tag == "int64" && arguments == 1) {
        const auto n = integerOf<std::int64_t>(words[1], 10);
        return n ? shownBits(unit.fromInt64(*n)) : "malformed";
    }
    if (tag == "fromdouble" && arguments == 1) {
        const auto bits = integerOf<std::uint64_t>(words[1], 16);
        if (!bits) return "malformed";
        const Outcome outcome = unit.fromDouble(*bits);
        return shownBits(outcome.value) + " " + flagsOf(outcome.flags);
    }
    if (tag == "todouble" && arguments == 1) {
        const auto a = extendedOf(words[1]);
        return a ? hexBits(unit.toDouble(*a)) : "malformed";
    }
    if (tag == "root" && arguments == 1) return rootsAnswer(words[1], unit);
    if (tag == "text" && arguments == 3) {
        const auto bits = integerOf<std::uint64_t>(words[1], 16);
        const auto width = integerOf<std::int32_t>(words[2], 10);
        const auto decimals = integerOf<std::int32_t>(words[3], 10);
        if (!bits || !width || !decimals) return "malformed";
        const taskio::NumberText text = unit.numberText(*bits, *width, *decimals);
        return std::to_string(text.padding) + " " + quoted(text);
    }
    return "malformed";
}

}  // namespace

// Takes "7" as 7 to 7 and "-5..-1" as a range with both ends included; "5..3" and "5.." are
// refused. from and to are written only on success.
bool sumsAsked(std::string_view word, std::int32_t& from, std::int32_t& to) {
    const std::size_t dots = word.find("..");
    const auto first = integerOf<std::int32_t>(word.substr(0, dots), 10);
    const auto last = dots == std::string_view::npos ? first : integerOf<std::int32_t>(word.substr(dots + 2), 10);
    if (!first || !last || *last < *first) return false;
    from = *first;
    to = *last;
    return true;
}

std::string hexBits(std::uint64_t bits) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(bits));
    return text;
}

std::string_view tagOf(std::string_view question) { return question.substr(0, question.find(' ')); }

std::string answerTo(std::string_view question, const Unit& unit) {
    const std::vector<std::string_view> words = wordsOf(question);
    return words.empty() ? "malformed" : answerOf(words, unit);
}

// The table is parsed once, at the first call, and later calls return the same vector.
const std::vector<TableCase>& tableCases() {
    static const std::vector<TableCase> cases = [] {
        std::vector<TableCase> all;
        std::string_view text = x87TableText;
        // Comments and blank lines are counted too, so that a case's number is its line in the
        // table's text.
        for (int line = 1; !text.empty(); ++line) {
            const std::size_t end = text.find('\n');
            const std::string_view content = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (content.empty() || content[0] == '#') continue;
            const std::size_t equals = content.find(" = ");
            // A line without " = " is kept with an empty answer, not dropped, so that it still
            // reaches whoever walks the cases.
            if (equals == std::string_view::npos)
                all.push_back({line, content, {}});
            else
                all.push_back({line, content.substr(0, equals), content.substr(equals + 3)});
        }
        return all;
    }();
    return cases;
}

}  // namespace soft_extended_tests
