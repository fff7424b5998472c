/*
 * Feeds a pointer position, a pixel colour and two origin strings to SampleTick and compares the
 * texts it returns. A table of cases drives the run with a signal, while separate tests cover the
 * run without one and the colour split on its own. Colours are mostly built by a packing helper,
 * and raw values are used where the top byte matters.
 */
#include "core/TickReadout.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <limits>

namespace {

// Puts red in the lowest byte, so Bytes(0x00, 0x80, 0xFF) is 0xFF8000 while its web text reads
// 0080FF. Arguments aren't masked: a value above 255 would spill into the next channel.
ColorValue Bytes(unsigned red, unsigned green, unsigned blue) {
    return red | (green << 8) | (blue << 16);
}

struct TickCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    TPoint pointer;
    ColorValue color;
    // The origins stay text because their conversion is under test too: "" and "-" count as 0,
    // while "5-", "--", "x" and "1 " turn only their own coordinate into "?".
    const char* originX;
    const char* originY;
    const char* colorText;
    const char* webText;
    const char* pointerText;
    const char* relativeText;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TickCase; without it a failure would dump the struct's raw bytes.
void PrintTo(const TickCase& row, std::ostream* os) {
    *os << row.name;
}

class SampleTickWithSignal : public testing::TestWithParam<TickCase> {};

TEST_P(SampleTickWithSignal, ProducesAllFourTexts) {
    const TickCase& c = GetParam();
    const TickReadout r = SampleTick(c.pointer, true, c.color, c.originX, c.originY);
    EXPECT_EQ(r.ColorText, c.colorText);
    EXPECT_EQ(r.WebText, c.webText);
    EXPECT_EQ(r.PointerText, c.pointerText);
    EXPECT_EQ(r.RelativeText, c.relativeText);
}

constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();

// Relative values are pointer minus origin, wrapped to 32 bits: 5 - (-2147483648) is 2147483653,
// which becomes -2147483643, and -5 - 2147483647 becomes 2147483644.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleTickWithSignal,
    testing::Values(
        TickCase{"Example1",
                 {640, 480},
                 Bytes(0x00, 0x80, 0xFF),
                 "0",
                 "0",
                 "0, 128, 255",
                 "0080FF",
                 "640, 480",
                 "640, 480"},
        TickCase{"Example2", {10, 20}, Bytes(0, 0, 0), "100", "-5", "0, 0, 0", "000000", "10, 20", "-90, 25"},
        TickCase{"Example3",
                 {-1280, 15},
                 Bytes(0xFF, 0xFF, 0xFF),
                 "",
                 "-",
                 "255, 255, 255",
                 "FFFFFF",
                 "-1280, 15",
                 "-1280, 15"},
        TickCase{"SmallComponentsPadOnlyInHex",
                 {0, 0},
                 Bytes(10, 1, 15),
                 "0",
                 "0",
                 "10, 1, 15",
                 "0A010F",
                 "0, 0",
                 "0, 0"},
        TickCase{"TopByteIgnored", {1, 2}, 0xAB123456u, "0", "0", "86, 52, 18", "563412", "1, 2", "1, 2"},
        TickCase{"UnreadablePixelReadsWhite",
                 {1, 2},
                 0xFFFFFFFFu,
                 "0",
                 "0",
                 "255, 255, 255",
                 "FFFFFF",
                 "1, 2",
                 "1, 2"},
        TickCase{"NegativeOriginAdds", {5, 5}, 0, "-20", "0", "0, 0, 0", "000000", "5, 5", "25, 5"},
        TickCase{"SubtractionWrapsBelow",
                 {5, -5},
                 0,
                 "-2147483648",
                 "2147483647",
                 "0, 0, 0",
                 "000000",
                 "5, -5",
                 "-2147483643, 2147483644"},
        TickCase{"ExtremesPrintInFull",
                 {Min, Max},
                 0,
                 "0",
                 "0",
                 "0, 0, 0",
                 "000000",
                 "-2147483648, 2147483647",
                 "-2147483648, 2147483647"},
        TickCase{"UnconvertibleOriginX", {10, 20}, 0, "5-", "-5", "0, 0, 0", "000000", "10, 20", "?, 25"},
        TickCase{"UnconvertibleOriginY", {10, 20}, 0, "100", "--", "0, 0, 0", "000000", "10, 20", "-90, ?"},
        TickCase{"BothUnconvertible", {10, 20}, 0, "x", "1 ", "0, 0, 0", "000000", "10, 20", "?, ?"}),
    [](const testing::TestParamInfo<TickCase>& row) { return std::string(row.param.name); });

// Losing the signal replaces just the two colour texts, even though a valid colour is passed. The
// relative text is still computed: -3 - 10 is -13 and 7 - (-1) is 8.
TEST(SampleTick, WithoutSignalShowsNoSignalAndStillFollowsThePointer) {
    const TickReadout r = SampleTick({-3, 7}, false, Bytes(1, 2, 3), "10", "-1");
    EXPECT_EQ(r.ColorText, "No signal!");
    EXPECT_EQ(r.WebText, "No signal!");
    EXPECT_EQ(r.PointerText, "-3, 7");
    EXPECT_EQ(r.RelativeText, "-13, 8");
}

// The packed input is 0x0FA012. Blue 0x0F keeps its leading zero in the web text but prints as
// plain 15 in the decimal one.
TEST(ColorReadout, SplitsComponentsFromTheLowBytes) {
    const ColorReadout r = MakeColorReadout(Bytes(0x12, 0xA0, 0x0F));
    EXPECT_EQ(r.Red, 0x12);
    EXPECT_EQ(r.Green, 0xA0);
    EXPECT_EQ(r.Blue, 0x0F);
    EXPECT_EQ(r.WebText, "12A00F");
    EXPECT_EQ(r.ColorText, "18, 160, 15");
}

} // namespace
