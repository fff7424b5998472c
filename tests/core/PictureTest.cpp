/*
 * Hooks a counter to the picture's change callback, then assigns bitmaps in turn, so the same run
 * checks that pixels are copied and that equal content raises no signal.
 */
#include "Graphics.h"

#include <gtest/gtest.h>

namespace {

TBitmap Filled(int width, int height, COLORREF color) {
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.Canvas().SetPixel(x, y, color);
    return bitmap;
}

TEST(Picture, KeepsItsOwnCopyAndSignalsOnlyRealChanges) {
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    {
        TBitmap frame = Filled(4, 3, RGB(1, 2, 3));
        picture.Assign(frame);
    } // the frame is gone; the picture is not
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(picture.Bitmap().Width(), 4);
    // ScanLine yields 0x00RRGGBB, the reverse of a COLORREF's channel order, and [3] on row 2 is
    // the bottom-right pixel.
    EXPECT_EQ(picture.Bitmap().ScanLine(2)[3], 0x00010203u);

    picture.Assign(Filled(4, 3, RGB(1, 2, 3)));
    EXPECT_EQ(changes, 1) << "the same picture again needs no repaint";

    // Same size, one pixel changed: comparing dimensions alone would miss it.
    TBitmap differs = Filled(4, 3, RGB(1, 2, 3));
    differs.Canvas().SetPixel(0, 0, RGB(9, 9, 9));
    picture.Assign(differs);
    EXPECT_EQ(changes, 2);
    picture.Assign(Filled(5, 3, RGB(9, 9, 9)));
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(picture.Bitmap().Width(), 5);
}

} // namespace
