// An HDR desktop's scRGB values read as the 8-bit sRGB that SDR content showed
// before composition; what lies beyond SDR white or outside sRGB clips.
#include "windows/ScRgb.h"
#include "HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using desktop::HalfToFloat;
using desktop::ScRgbToSrgb8;

struct HalfCase {
    const char* name;
    // Raw binary16 bits: 1 sign, 5 exponent and 10 fraction. 0x3555 has exponent field 13 and
    // fraction 341, so it is (1 + 341/1024) / 4 = 0.333251953125.
    std::uint16_t half;
    float value;
};

TEST(ScRgb, HalfToFloat) {
    const HalfCase cases[] = {
        {"zero", 0x0000, 0.0f},
        {"one", 0x3C00, 1.0f},
        {"minus two", 0xC000, -2.0f},
        {"a third, rounded", 0x3555, 0.333251953125f},
        {"largest", 0x7BFF, 65504.0f},
        {"smallest normal", 0x0400, 0x1p-14f},
        {"smallest subnormal", 0x0001, 0x1p-24f},
        {"largest subnormal", 0x03FF, 1023 * 0x1p-24f},
        {"infinity", 0x7C00, std::numeric_limits<float>::infinity()},
        {"minus infinity", 0xFC00, -std::numeric_limits<float>::infinity()},
    };
    // Exact comparison is fair here, since a float holds every finite half without rounding.
    for (const HalfCase& c : cases)
        EXPECT_EQ(HalfToFloat(c.half), c.value) << c.name;
    // Minus zero equals 0.0f, so only signbit shows that the sign survived.
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)) && HalfToFloat(0x8000) == 0.0f) << "minus zero";
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
    // A NaN equals nothing, itself included, so it cannot be a table row. This one has the sign
    // and only the lowest fraction bit set.
    EXPECT_TRUE(std::isnan(HalfToFloat(0xFC01)));
}

struct ChannelCase {
    const char* name;
    float scRgb;
    // SDR white in scRGB units, where 1.0 is 80 nits: 200 nits is 2.5.
    float sdrWhite;
    int srgb;
};

TEST(ScRgb, ChannelAsSrgb) {
    const float infinity = std::numeric_limits<float>::infinity();
    // The expected values follow from light divided by white, then the sRGB curve: 0.5 / 2.0 =
    // 0.25 encodes to 0.537, and times 255 that rounds to 137.
    const ChannelCase cases[] = {
        {"black", 0.0f, 1.0f, 0},
        {"SDR white", 1.0f, 1.0f, 255},
        {"SDR white set to 200 nits", 2.5f, 2.5f, 255},
        {"half the light of white", 0.5f, 1.0f, 188},
        {"the same light under a brighter white", 0.5f, 2.0f, 137},
        {"on the curve's linear toe", 0.001f, 1.0f, 3},
        {"just above white", 1.01f, 1.0f, 255},
        {"a 1000-nit highlight", 12.5f, 2.5f, 255},
        {"outside the gamut", -0.25f, 1.0f, 0},
        {"barely negative", -1e-8f, 1.0f, 0},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 1.0f, 0},
        {"infinity", infinity, 1.0f, 255},
        {"minus infinity", -infinity, 1.0f, 0},
    };
    for (const ChannelCase& c : cases)
        EXPECT_EQ(ScRgbToSrgb8(c.scRgb, c.sdrWhite), c.srgb) << c.name;
}

// Every SDR value composed onto an HDR desktop at the usual brightness settings
// (80 to 480 nits) reads back as itself.
TEST(ScRgb, SdrValuesComeBackExactly) {
    for (const float white : {1.0f, 1.25f, 2.5f, 3.0f, 4.8f, 6.0f}) {
        for (int value = 0; value < 256; ++value) {
            // Rounding to half happens after scaling by white, so its error differs with each
            // brightness setting.
            const auto stored =
                testing_half::FloatToHalf(static_cast<float>(testing_half::SrgbToLinear(value) * white));
            ASSERT_EQ(ScRgbToSrgb8(HalfToFloat(stored), white), value) << "white " << white;
        }
    }
}

TEST(ScRgb, PixelIsRedGreenBlueWithAlphaIgnored) {
    // The blue half, 0.5, encodes to 188, which is 0xBC in the lowest byte; the alpha of 0.25 must
    // neither scale the colours nor appear in the top byte.
    const std::uint16_t rgba[4] = {0x3C00, 0x0000, testing_half::FloatToHalf(0.5f), 0x3400};
    EXPECT_EQ(desktop::ScRgbPixelToRgb(rgba, 1.0f), 0xFF00BCu);
}

} // namespace
