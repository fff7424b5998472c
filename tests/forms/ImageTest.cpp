/*
 * Captures what an image control shows and compares it with the pattern, whose colours are
 * computed again from the coordinates, so no reference picture is needed. The tests cover a
 * stretched picture, one at its own size with the form's face around it, and one whose source
 * bitmap changes after it was assigned. Captures are in device pixels, so control sizes and
 * positions are scaled by the ratio the capture reports.
 */
#include "ImageFixture.h"

#include <cmath>
#include <cstdint>
#include <ostream>
#include <utility>

namespace {

class ImageTest : public ImageFixture {};

struct StretchCase {
    const char* name;
    int pictureWidth, pictureHeight;
    int controlWidth, controlHeight;
};

void PrintTo(const StretchCase& row, std::ostream* out) {
    *out << row.name;
}

class ImageStretchTest : public ImageTest, public testing::WithParamInterface<StretchCase> {};

// Every device pixel shows exactly one picture pixel: the one it falls on.
TEST_P(ImageStretchTest, StretchRepeatsPixelsWithoutBlending) {
    const StretchCase& row = GetParam();
    image->SetBounds(2, 2, row.controlWidth, row.controlHeight);
    image->SetStretch(true);
    image->Picture().Assign(Pattern(row.pictureWidth, row.pictureHeight));
    form->Show();

    const probe::Shown shown = probe::Capture(*image);
    // The ratio may be fractional: at 1.25 a height of 130 gives 162.5, which rounds to 163.
    const int deviceWidth = static_cast<int>(std::lround(row.controlWidth * shown.scale));
    const int deviceHeight = static_cast<int>(std::lround(row.controlHeight * shown.scale));
    ASSERT_EQ(shown.width, deviceWidth);
    ASSERT_EQ(shown.height, deviceHeight);
    // Mismatches are counted so that a bad stretch gives one failure, not thousands. The integer
    // division picks the source pixel: for 19 pixels over 190, x from 0 to 9 gives 0 and x = 189
    // gives 18.
    int wrong = 0;
    for (int y = 0; y < deviceHeight; ++y)
        for (int x = 0; x < deviceWidth; ++x)
            if (shown.At(x, y) !=
                SourcePixel(x * row.pictureWidth / deviceWidth, y * row.pictureHeight / deviceHeight))
                ++wrong;
    EXPECT_EQ(wrong, 0) << "at a device pixel ratio of " << shown.scale;
}

// One row is drawn one to one, one is enlarged tenfold both ways, and Wide is enlarged 30 times
// across but 10 times down, which catches mixed-up axes.
INSTANTIATE_TEST_SUITE_P(Image, ImageStretchTest,
                         testing::Values(StretchCase{"Magnifier", 190, 130, 190, 130},
                                         StretchCase{"TenTimes", 19, 13, 190, 130},
                                         StretchCase{"Wide", 4, 2, 120, 20}),
                         RowName());

TEST_F(ImageTest, UnstretchedPictureKeepsItsSizeAtTheTopLeft) {
    image->SetBounds(0, 0, 30, 20);
    image->Picture().Assign(Pattern(3, 2));
    form->Show();

    const probe::Shown shown = probe::Capture(*image);
    const int scale = static_cast<int>(std::lround(shown.scale));
    for (int y = 0; y < 2 * scale; ++y)
        for (int x = 0; x < 3 * scale; ++x)
            EXPECT_EQ(shown.At(x, y), SourcePixel(x / scale, y / scale)) << x << "," << y;
    // The form's face shows around the picture, right beside it and far off: the
    // desktop's face colour (Wine's is 245, 245, 245), 240, 240, 240 under Qt.
    const TColor face = ColorToRGB(clBtnFace);
    // A TColor keeps red in its lowest byte, while captured pixels have it in bits 16 to 23, so
    // the channels are put together anew.
    const std::uint32_t faceShown = static_cast<std::uint32_t>(GetRValue(face)) << 16 |
                                    static_cast<std::uint32_t>(GetGValue(face)) << 8 | GetBValue(face);
    // The first two points touch the 3 by 2 picture on its right and below it; the last is the far
    // corner of the 30 by 20 control.
    for (const auto& [x, y] : {std::pair{3, 0}, std::pair{0, 2}, std::pair{10, 10}, std::pair{29, 19}})
        EXPECT_EQ(shown.At(x * scale, y * scale), faceShown) << x << "," << y;
}

TEST_F(ImageTest, PictureKeepsItsOwnCopyOfTheBitmap) {
    image->SetBounds(0, 0, 4, 2);
    {
        // The frame is overwritten and then destroyed before the form is shown, so a picture that
        // shared its pixels would be found out.
        TBitmap frame = Pattern(4, 2);
        image->Picture().Assign(frame);
        frame.ScanLine(0)[0] = 0x123456;
    }
    form->Show();
    EXPECT_EQ(image->Picture().Bitmap().ScanLine(0)[0], SourcePixel(0, 0));
    EXPECT_EQ(probe::Capture(*image).At(0, 0), SourcePixel(0, 0));
}

} // namespace
