// Root images in the formats X servers use, decoded to 0x00RRGGBB with 8-bit
// channels: full scale stays full scale whatever the channel's width.
#include "desktop/PixelFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using desktop::PixelFormat;

struct FormatCase {
    const char* name;
    // Given in order as bits per pixel, scanline unit in bits, whether the least significant byte
    // comes first, then the red, green and blue masks.
    PixelFormat::Layout layout;
    // Bytes are in memory order. In the Depth30 case the last pixel 01 04 00 20 reads as
    // 0x20000401, so red is 512 and green and blue are 1, which gives 0x800000.
    std::vector<std::uint8_t> bytes; // one row
    // One entry per pixel; its length also sets how many pixels are decoded, so the bytes must
    // hold at least that many.
    std::vector<std::uint32_t> want;
};

// Names the row in failure output instead of listing its bytes and masks.
void PrintTo(const FormatCase& row, std::ostream* out) {
    *out << row.name;
}

class PixelFormatDecode : public testing::TestWithParam<FormatCase> {};

// Builds a decoder from the row's layout, runs it over the bytes and compares the whole output at
// once.
TEST_P(PixelFormatDecode, RowDecodesToEightBitChannels) {
    const FormatCase& row = GetParam();
    const auto format = PixelFormat::ForTrueColor(row.layout);
    // Must be fatal: the result is dereferenced below, which is not allowed when the layout was
    // refused.
    ASSERT_TRUE(format);
    // The filler has a non-zero top byte, which no expected pixel has, so a pixel left unwritten
    // shows up as a mismatch.
    std::vector<std::uint32_t> got(row.want.size(), 0xDEADBEEFu);
    format->DecodeRow(row.bytes.data(), static_cast<int>(got.size()), got.data());
    EXPECT_EQ(got, row.want);
}

// 5-6-5: white, red, green, blue, and the middle of each channel (16/31 -> 132,
// 32/63 -> 130). 10-10-10: 1023 -> 255, 512 -> 128, 1 -> 0.
INSTANTIATE_TEST_SUITE_P(
    X, PixelFormatDecode,
    testing::Values(FormatCase{"Depth24In32BitsLsbFirst",
                               {32, 32, true, 0xFF0000, 0xFF00, 0xFF},
                               {0x56, 0x34, 0x12, 0xAA, 0xFF, 0xFF, 0xFF, 0x00},
                               {0x123456, 0xFFFFFF}},
                    FormatCase{"Depth24In32BitsMsbFirst",
                               {32, 32, false, 0xFF0000, 0xFF00, 0xFF},
                               {0xAA, 0x12, 0x34, 0x56},
                               {0x123456}},
                    FormatCase{"Depth24Packed",
                               {24, 32, true, 0xFF0000, 0xFF00, 0xFF},
                               {0x56, 0x34, 0x12, 0x03, 0x02, 0x01},
                               {0x123456, 0x010203}},
                    FormatCase{"BlueInTheHighBits",
                               {32, 32, true, 0xFF, 0xFF00, 0xFF0000},
                               {0x56, 0x34, 0x12, 0x00},
                               {0x563412}},
                    FormatCase{"Depth16LsbFirst",
                               {16, 32, true, 0xF800, 0x07E0, 0x001F},
                               {0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x10, 0x84, 0x00, 0x00},
                               {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x848284, 0x000000}},
                    FormatCase{"Depth16MsbFirst",
                               {16, 32, false, 0xF800, 0x07E0, 0x001F},
                               {0xF8, 0x00, 0x84, 0x10},
                               {0xFF0000, 0x848284}},
                    FormatCase{"Depth30",
                               {32, 32, true, 0x3FF00000, 0x000FFC00, 0x000003FF},
                               {0xFF, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 0xF0, 0x3F, 0x01, 0x04, 0x00, 0x20},
                               {0xFFFFFF, 0xFF0000, 0x800000}}));

// Row sizes round up to whole 32-bit units: 3 pixels of 2 bytes take 6, padded to 8; 5 of 3 bytes
// take 15, padded to 16; 35 of 4 bytes take 140, already a multiple of 4.
TEST(PixelFormat, RowsArePaddedToTheScanlineUnit) {
    EXPECT_EQ(PixelFormat::ForTrueColor({16, 32, true, 0xF800, 0x07E0, 0x001F})->RowBytes(3), 8u);
    EXPECT_EQ(PixelFormat::ForTrueColor({24, 32, true, 0xFF0000, 0xFF00, 0xFF})->RowBytes(5), 16u);
    EXPECT_EQ(PixelFormat::ForTrueColor({32, 32, true, 0xFF0000, 0xFF00, 0xFF})->RowBytes(35), 140u);
}

// Each layout breaks one rule, so a failure points at a single check. For instance 0xFC00 and
// 0x07E0 share bit 10, 0x05E0 has a hole at bit 9, and 0xFFFFF000 is 20 bits wide.
TEST(PixelFormat, LayoutsThatCannotBeDecodedAreRefused) {
    const PixelFormat::Layout refused[] = {
        {12, 32, true, 0xF00, 0x0F0, 0x00F},         // no such pixel size
        {16, 32, true, 0xFC00, 0x07E0, 0x001F},      // red and green overlap
        {16, 32, true, 0xF800, 0x07E0, 0x0000},      // no blue
        {16, 32, true, 0xF800, 0x05E0, 0x001F},      // green not contiguous
        {16, 32, true, 0xF800, 0x07E0, 0x1F0000},    // blue outside the pixel
        {32, 32, true, 0xFFFFF000, 0x00000F00, 0xFF} // red wider than 16 bits
    };
    // The masks are printed in hex to identify the entry, since the loop gives no other clue to
    // which one was accepted.
    for (const auto& layout : refused)
        EXPECT_FALSE(PixelFormat::ForTrueColor(layout))
            << std::hex << layout.redMask << " " << layout.greenMask << " " << layout.blueMask;
}

} // namespace
