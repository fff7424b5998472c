/*
 * Pins down which texts convert to a 32-bit number and which are refused. Accepted texts give a
 * value and leave the kept text empty; refused ones keep their whole text, from which the error
 * message is built.
 */
#include "core/FieldValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

struct Accepted {
    const char* text;
    std::int32_t value;
};

class FieldValueAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(FieldValueAccepts, GivesTheNumber) {
    const FieldConversion result = FieldValue(GetParam().text);
    ASSERT_TRUE(result.Ok()) << "'" << GetParam().text << "'";
    EXPECT_EQ(result.Value(), GetParam().value);
    EXPECT_TRUE(result.Text().empty());
}

// The limits themselves are accepted. The last row has 20 characters, so the value decides and not
// the length: leading zeros must not count as overflow.
INSTANTIATE_TEST_SUITE_P(Texts, FieldValueAccepts,
                         testing::Values(Accepted{"", 0}, Accepted{"-", 0}, Accepted{"0", 0},
                                         Accepted{"-0", 0}, Accepted{"7", 7}, Accepted{"-20", -20},
                                         Accepted{"007", 7},
                                         Accepted{"2147483647", std::numeric_limits<std::int32_t>::max()},
                                         Accepted{"-2147483648", std::numeric_limits<std::int32_t>::min()},
                                         Accepted{"00000000002147483647", 2147483647}));

class FieldValueRefuses : public testing::TestWithParam<const char*> {};

TEST_P(FieldValueRefuses, KeepsTheTextForTheMessage) {
    const FieldConversion result = FieldValue(GetParam());
    ASSERT_FALSE(result.Ok()) << "'" << GetParam() << "'";
    EXPECT_EQ(result.Text(), GetParam());
    EXPECT_EQ(result.ErrorMessage(), std::string("'") + GetParam() + "' is not a valid integer value.");
}

// 2147483648 and -2147483649 lie one past each limit; the longest rows would not fit 64 bits
// either.
INSTANTIATE_TEST_SUITE_P(Texts, FieldValueRefuses,
                         testing::Values("--", "5-", "-5-", "1-2", "+5", " 5", "5 ", "0x10", "1e3", "abc",
                                         "12a", "2147483648", "-2147483649", "99999999999999999999",
                                         "-99999999999999999999999"));

TEST(FieldValue, EmbeddedNulIsNotADigit) {
    // The literal is split so that the 3 is not read into the octal escape, and the length of 4
    // keeps the text from ending at the NUL.
    const std::string text("12\0"
                           "3",
                           4);
    EXPECT_FALSE(FieldValue(text).Ok());
}

TEST(FieldValue, LongRunOfDigitsFailsWithItsWholeText) {
    const std::string digits(100000, '9');
    const FieldConversion result = FieldValue(digits);
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.Text().size(), digits.size());
}

} // namespace
