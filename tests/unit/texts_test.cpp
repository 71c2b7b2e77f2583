/*
 * Checks that short texts, a length byte followed by up to 255 bytes, are compared, joined and
 * copied exactly. Inputs are built from std::string with textOf and results read back with
 * stringOf, so NUL bytes count like any others. The joins cover a destination that is also one or
 * both of the sources, and results too long to fit. The copies are also run on texts placed in raw
 * buffers, where guard bytes reveal a write outside the destination. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "lines.h"
#include "short_texts.h"

using taskio::ShortText;

namespace {

using testing_support::stringOf;
using testing_support::textOf;

// Equality is of bytes, not of numbers or letters: "007" differs from "7". The last row differs
// only behind a NUL, so a comparison that stopped there would wrongly call the two equal.
TEST(TextEquals, ComparesLengthAndBytesExactly) {
    struct Row {
        std::string a, b;
        bool equal;
    } rows[] = {
        {"", "", true},
        {"007", "007", true},
        {"007", "7", false},
        {"abc", "ABC", false},
        {"12", "12 ", false},
        {"", " ", false},
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(taskio::textEquals(textOf(row.a), textOf(row.b)), row.equal) << row.a << " / " << row.b;
}

TEST(AppendText, CutsAt255AndAllowsEitherSourceAsDestination) {
    // A full text has no room for even one more byte, so the append must leave it unchanged rather
    // than wrap its length.
    ShortText full = textOf(std::string(255, 'x'));
    taskio::appendText(full, full, taskio::byteText('7'));
    EXPECT_EQ(stringOf(full), std::string(255, 'x'));

    ShortText empty;
    taskio::appendText(empty, empty, taskio::byteText('7'));
    EXPECT_EQ(stringOf(empty), "7");

    // Here the destination is the second source: its "tail" has to be moved or saved before
    // "head-" is written over it.
    ShortText second = textOf("tail");
    taskio::appendText(second, textOf("head-"), second);
    EXPECT_EQ(stringOf(second), "head-tail");

    // The old length, 2, is needed for both halves; using the updated length for the second would
    // read too much.
    ShortText both = textOf("ab");
    taskio::appendText(both, both, both);
    EXPECT_EQ(stringOf(both), "abab");

    ShortText cut;
    // 250 + 10 is 260, so only the first five digits fit.
    taskio::appendText(cut, textOf(std::string(250, 'a')), textOf("0123456789"));
    EXPECT_EQ(stringOf(cut), std::string(250, 'a') + "01234");
}

TEST(CopyText, CopiesWholeTextAndByteTextHoldsOneByte) {
    // The new text is shorter than the old, so the length must fall from 12 to 3 or old bytes
    // would show.
    ShortText destination = textOf("old contents");
    taskio::copyText(destination, textOf("new"));
    EXPECT_EQ(stringOf(destination), "new");
    // A zero byte still makes a text of length 1, not an empty one.
    EXPECT_EQ(stringOf(taskio::byteText(0)), std::string(1, '\0'));
}

TEST(CopyText, CopiesEveryLengthWithinTheDestinationAtAnyPlaceInMemory) {
    // copyText moves whole 16-byte blocks, so the lengths around each block
    // edge matter; every length is tried, with source and destination at
    // every place within a block. Bytes around the destination must keep
    // their value.
    static_assert(alignof(ShortText) == 1 && sizeof(ShortText) == 256);
    // Two blocks wide, so a whole stray block on either side still lands in checked memory.
    constexpr std::size_t guard = 32;
    // The aligned start makes the offset equal to the place within a block, and the 16 spare bytes
    // leave room for offsets up to 15.
    alignas(16) std::uint8_t sourceRoom[sizeof(ShortText) + 16];
    alignas(16) std::uint8_t destinationRoom[guard + sizeof(ShortText) + 16 + guard];
    for (unsigned length = 0; length <= ShortText::capacity; ++length) {
        for (std::size_t sourcePlace = 0; sourcePlace < 16; ++sourcePlace) {
            for (std::size_t destinationPlace = 0; destinationPlace < 16; ++destinationPlace) {
                std::memset(sourceRoom, 0xA5, sizeof sourceRoom);
                std::memset(destinationRoom, 0xEE, sizeof destinationRoom);
                auto* source = new (sourceRoom + sourcePlace) ShortText;
                source->length = static_cast<std::uint8_t>(length);
                // The pattern depends on both index and length and does not repeat every 16 bytes,
                // so a block put in the wrong place is noticed. For length 3 it gives "dkr"; bytes
                // past the length are '#'.
                for (unsigned i = 0; i < ShortText::capacity; ++i)
                    source->bytes[i] = static_cast<std::uint8_t>(i < length ? 'a' + (i * 7 + length) % 26 : '#');
                std::uint8_t* const place = destinationRoom + guard + destinationPlace;
                auto* destination = new (place) ShortText;
                // Refills the object after its construction, so the copy starts from a stale
                // length and stale bytes.
                std::memset(place, 0xEE, sizeof(ShortText));
                const std::string before = stringOf(*source);

                taskio::copyText(*destination, *source);

                const std::string what = "length " + std::to_string(length) + ", source at " +
                                         std::to_string(sourcePlace) + ", destination at " +
                                         std::to_string(destinationPlace);
                ASSERT_EQ(stringOf(*destination), before) << what;
                ASSERT_EQ(stringOf(*source), before) << what << ": the source changed";
                for (std::uint8_t* byte = destinationRoom; byte < place; ++byte)
                    ASSERT_EQ(*byte, 0xEE) << what << ": byte " << (place - byte) << " before the destination";
                // Checking starts behind the whole object: bytes inside it but past the text's
                // length may change, because blocks are copied whole.
                for (std::uint8_t* byte = place + sizeof(ShortText); byte < destinationRoom + sizeof destinationRoom;
                     ++byte)
                    ASSERT_EQ(*byte, 0xEE) << what << ": byte " << (byte - place) << " of the destination";
            }
        }
    }
}

}  // namespace
