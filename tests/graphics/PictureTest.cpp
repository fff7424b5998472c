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

// A bitmap painted later is drawn only when someone needs its pixels, and not at
// all by a picture that already shows the same key.
TEST(Picture, APendingPaintRunsOnlyWhenItsPixelsAreNeeded) {
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    int paints = 0;
    const auto fill = [&paints](COLORREF color) {
        return [&paints, color](TCanvas& canvas) {
            ++paints;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                    canvas.SetPixel(x, y, color);
        };
    };
    const TContentKey red{7, 1};
    const TContentKey blue{8, 1};
    {
        TBitmap frame(4, 3);
        frame.PaintLater(red, fill(RGB(255, 0, 0)));
        EXPECT_EQ(paints, 0);
        picture.Assign(frame);
    }
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picture.Bitmap().ScanLine(0)[0], 0x00FF0000u);
    EXPECT_EQ(picture.Bitmap().ContentKey(), red);

    TBitmap again(4, 3);
    again.PaintLater(red, fill(RGB(255, 0, 0)));
    picture.Assign(again);
    EXPECT_EQ(paints, 1) << "the picture shows that key already";
    EXPECT_EQ(changes, 1);

    // Another key with the same pixels: compared, not repainted, and remembered.
    TBitmap sameLooks(4, 3);
    sameLooks.PaintLater(blue, fill(RGB(255, 0, 0)));
    picture.Assign(sameLooks);
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picture.Bitmap().ContentKey(), blue);

    // Reading keeps the key; drawing on top paints first and then forgets it.
    TBitmap drawn(4, 3);
    drawn.PaintLater(red, fill(RGB(0, 0, 255)));
    EXPECT_EQ(drawn.Bits()[5], 0x000000FFu);
    EXPECT_EQ(drawn.ContentKey(), red);
    drawn.Canvas().SetPixel(1, 1, RGB(0, 255, 0));
    EXPECT_EQ(paints, 3);
    EXPECT_FALSE(drawn.ContentKey().Known());
    EXPECT_EQ(drawn.Bits()[0], 0x000000FFu);
    EXPECT_EQ(drawn.Bits()[5], 0x0000FF00u);
    picture.Assign(drawn);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(picture.Bitmap().Bits()[5], 0x0000FF00u);

    // A copy carries the painted pixels and the key.
    TBitmap pending(4, 3);
    pending.PaintLater(blue, fill(RGB(1, 2, 3)));
    const TBitmap copy(pending);
    EXPECT_EQ(copy.Bits()[11], 0x00010203u);
    EXPECT_EQ(copy.ContentKey(), blue);
}

} // namespace
