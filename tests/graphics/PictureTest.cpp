#include "graphics/Graphics.h"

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
    EXPECT_EQ(picture.Bitmap().ScanLine(2)[3], 0x00010203u);

    picture.Assign(Filled(4, 3, RGB(1, 2, 3)));
    EXPECT_EQ(changes, 1) << "the same picture again needs no repaint";

    TBitmap differs = Filled(4, 3, RGB(1, 2, 3));
    differs.Canvas().SetPixel(0, 0, RGB(9, 9, 9));
    picture.Assign(differs);
    EXPECT_EQ(changes, 2);
    picture.Assign(Filled(5, 3, RGB(9, 9, 9)));
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(picture.Bitmap().Width(), 5);
}

// Copies share one surface until one is drawn on; a picture handed a bitmap that
// shares what it shows takes it without looking at a pixel.
TEST(Picture, CopiesShareTheirPixelsUntilOneIsDrawnOn) {
    TBitmap frame = Filled(4, 3, RGB(255, 0, 0));
    TBitmap copy;
    copy.Assign(frame);
    EXPECT_TRUE(copy.SharesPixelsWith(frame));
    EXPECT_EQ(copy.Bits(), frame.Bits());

    copy.Canvas().SetPixel(1, 1, RGB(0, 255, 0));
    EXPECT_FALSE(copy.SharesPixelsWith(frame));
    EXPECT_EQ(copy.ScanLine(1)[1], 0x0000FF00u);
    EXPECT_EQ(copy.ScanLine(0)[0], 0x00FF0000u) << "the shared pixels came along";
    EXPECT_EQ(frame.ScanLine(1)[1], 0x00FF0000u) << "the original is untouched";

    // Writing through the rows unshares as drawing does, in either direction.
    TBitmap third(frame);
    frame.ScanLine(2)[3] = 0x00010203u;
    EXPECT_EQ(third.ScanLine(2)[3], 0x00FF0000u);

    TPicture picture;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    picture.Assign(third);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(picture.Bitmap().SharesPixelsWith(third));
    const TBitmap again(third);
    picture.Assign(again);
    EXPECT_EQ(changes, 1) << "the same surface again";
    // Equal pixels on a surface of their own: no repaint, and that surface is kept,
    // so that its next showing is found shared.
    const TBitmap equal = Filled(4, 3, RGB(255, 0, 0));
    picture.Assign(equal);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(picture.Bitmap().SharesPixelsWith(equal));
}

} // namespace
