#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lines.h"
#include "short_texts.h"

using taskio::ShortText;

namespace {

using testing_support::stringOf;
using testing_support::textOf;

TEST(TextEquals, ComparesLengthAndBytesExactly) {
    struct Row {
        std::string a, b;
        bool equal;
    } rows[] = {
        {"", "", true},        {"007", "007", true}, {"007", "7", false},    {"abc", "ABC", false},
        {"12", "12 ", false},  {"", " ", false},     {std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(taskio::textEquals(textOf(row.a), textOf(row.b)), row.equal) << row.a << " / " << row.b;
}

TEST(AppendText, CutsAt255AndAllowsEitherSourceAsDestination) {
    ShortText full = textOf(std::string(255, 'x'));
    taskio::appendText(full, full, taskio::byteText('7'));
    EXPECT_EQ(stringOf(full), std::string(255, 'x'));

    ShortText empty;
    taskio::appendText(empty, empty, taskio::byteText('7'));
    EXPECT_EQ(stringOf(empty), "7");

    ShortText second = textOf("tail");
    taskio::appendText(second, textOf("head-"), second);
    EXPECT_EQ(stringOf(second), "head-tail");

    ShortText both = textOf("ab");
    taskio::appendText(both, both, both);
    EXPECT_EQ(stringOf(both), "abab");

    ShortText cut;
    taskio::appendText(cut, textOf(std::string(250, 'a')), textOf("0123456789"));
    EXPECT_EQ(stringOf(cut), std::string(250, 'a') + "01234");
}

TEST(CopyText, CopiesWholeTextAndByteTextHoldsOneByte) {
    ShortText destination = textOf("old contents");
    taskio::copyText(destination, textOf("new"));
    EXPECT_EQ(stringOf(destination), "new");
    EXPECT_EQ(stringOf(taskio::byteText(0)), std::string(1, '\0'));
}

}  // namespace
