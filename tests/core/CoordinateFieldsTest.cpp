/*
 * Checks the key filter over all 256 char codes, then the jump computed from four text fields. The
 * two parameterised suites split the result's alternatives: one table expects a point, the other a
 * failed conversion that quotes the offending field.
 */
#include "core/CoordinateFields.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

TEST(FilterFieldKey, PassesDigitsMinusAndBackspaceOnly) {
    // Counts in int, since a char counter could never reach 256 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        const char key = static_cast<char>(code);
        const bool passes = (key >= '0' && key <= '9') || key == '-' || key == '\b';
        EXPECT_EQ(FilterFieldKey(key), passes ? key : '\0') << "code " << code;
    }
}

struct JumpCase {
    const char* name;
    const char* originX;
    const char* originY;
    const char* offsetX;
    const char* offsetY;
    TPoint target;
};

// GoogleTest finds this by the argument's type and prints the row's name instead of its raw bytes.
void PrintTo(const JumpCase& row, std::ostream* os) {
    *os << row.name;
}

class JumpTargetOf : public testing::TestWithParam<JumpCase> {};

TEST_P(JumpTargetOf, IsOriginPlusOffset) {
    const JumpCase& c = GetParam();
    const auto result = JumpTarget(c.originX, c.originY, c.offsetX, c.offsetY);
    // Stops here on the wrong alternative, as std::get would throw.
    ASSERT_TRUE(std::holds_alternative<TPoint>(result));
    EXPECT_EQ(std::get<TPoint>(result), c.target);
}

// Sums wrap in 32 bits: 2147483647 + 1 gives INT32_MIN, and -2147483648 - 1 gives INT32_MAX. An
// empty or lone minus field counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, JumpTargetOf,
    testing::Values(
        JumpCase{"InitialFields", "0", "0", "", "", {0, 0}},
        JumpCase{"MinusOffsetsAreZero", "12", "-7", "-", "-", {12, -7}},
        JumpCase{"OriginPlusOffsets", "100", "200", "-30", "15", {70, 215}},
        JumpCase{"WrapsAboveTheTop", "2147483647", "-2147483648", "1", "-1", {INT32_MIN, INT32_MAX}},
        JumpCase{"ExtremesMeet", "-2147483648", "2147483647", "2147483647", "-2147483648", {-1, -1}}),
    [](const testing::TestParamInfo<JumpCase>& row) { return std::string(row.param.name); });

struct FailureCase {
    const char* name;
    const char* originX;
    const char* originY;
    const char* offsetX;
    const char* offsetY;
    const char* reported;
};

void PrintTo(const FailureCase& row, std::ostream* os) {
    *os << row.name;
}

class JumpTargetFails : public testing::TestWithParam<FailureCase> {};

// Fields are read origin X, offset X, origin Y, offset Y: the first bad one is reported.
TEST_P(JumpTargetFails, ReportsTheFirstBadFieldInReadingOrder) {
    const FailureCase& c = GetParam();
    const auto result = JumpTarget(c.originX, c.originY, c.offsetX, c.offsetY);
    ASSERT_TRUE(std::holds_alternative<FieldConversion>(result));
    EXPECT_EQ(std::get<FieldConversion>(result).ErrorMessage(),
              std::string("'") + c.reported + "' is not a valid integer value.");
}

// Members list both origins first, unlike the reading order. In OffsetXBeforeOriginY both "2-"
// (origin Y) and "3-" (offset X) are bad, and "3-" is reported because offset X is read earlier.
INSTANTIATE_TEST_SUITE_P(Cases, JumpTargetFails,
                         testing::Values(FailureCase{"OriginX", "1-", "2-", "3-", "4-", "1-"},
                                         FailureCase{"OffsetXBeforeOriginY", "1", "2-", "3-", "4-", "3-"},
                                         FailureCase{"OriginY", "1", "2-", "3", "4-", "2-"},
                                         FailureCase{"OffsetY", "1", "2", "3", "--", "--"},
                                         FailureCase{"OutOfRange", "2147483648", "0", "", "", "2147483648"}),
                         [](const testing::TestParamInfo<FailureCase>& row) {
                             // Becomes part of the test's name, so it must be unique in the table
                             // and hold no spaces.
                             return std::string(row.param.name);
                         });

} // namespace
