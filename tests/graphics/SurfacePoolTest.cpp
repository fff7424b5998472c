// Surfaces of released bitmaps are handed on to new bitmaps of their size: what
// the last owner drew, or did to the context, must not show.
#include "graphics/Graphics.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

// A size no other bitmap in these tests has, so the pool's surface is ours.
constexpr int Width = 23;
constexpr int Height = 17;

TEST(SurfacePool, AReusedSurfaceIsBlackAndItsContextAsNew) {
    const HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    const std::uint32_t* bits = nullptr;
    {
        TBitmap used(Width, Height);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                used.Canvas().SetPixel(x, y, RGB(9, 99, 199));
        used.Canvas().TextOut(1, 1, "ab");
        // Whatever is done to the context directly.
        HDC dc = used.Canvas().Handle();
        SelectObject(dc, red);
        SetTextColor(dc, RGB(1, 2, 3));
        SetBkColor(dc, RGB(4, 5, 6));
        SetBkMode(dc, TRANSPARENT);
        MoveToEx(dc, 7, 9, nullptr);
        bits = used.Bits();
    }
    TBitmap reused(Width, Height);
    ASSERT_EQ(reused.Bits(), bits) << "the surface was handed on";
    for (int i = 0; i < Width * Height; ++i)
        ASSERT_EQ(reused.Bits()[i], 0u) << i;

    HDC fresh = CreateCompatibleDC(nullptr);
    HDC dc = reused.Canvas().Handle();
    EXPECT_EQ(SelectObject(dc, red), SelectObject(fresh, red)) << "the original pen";
    POINT at{-1, -1};
    MoveToEx(dc, 0, 0, &at);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    EXPECT_EQ(SetTextColor(dc, clBlack), clBlack);
    EXPECT_EQ(SetBkColor(dc, clWhite), clWhite);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), OPAQUE);
    DeleteDC(fresh);
    // The bitmap goes first: its surface is given back with the context restored,
    // which lets go of the pen.
    reused.SetSize(0, 0);
    EXPECT_TRUE(DeleteObject(red));
}

// A shared surface goes back only when its last owner lets go of it.
TEST(SurfacePool, ASharedSurfaceStaysWithItsLastOwner) {
    TBitmap first(Width, Height);
    first.Canvas().SetPixel(2, 3, RGB(255, 0, 0));
    const TBitmap copy(first);
    first.SetSize(0, 0);
    const TBitmap next(Width, Height);
    EXPECT_NE(next.Bits(), copy.Bits());
    EXPECT_EQ(next.Bits()[3 * Width + 2], 0u);
    EXPECT_EQ(copy.ScanLine(3)[2], 0x00FF0000u);
}

// A bitmap that discards the pixels it shares takes a surface of its own: what
// it draws next must not reach the other owner.
TEST(SurfacePool, DiscardingSharedPixelsLeavesTheOtherOwnerAlone) {
    TBitmap first(Width, Height);
    first.Canvas().SetPixel(2, 3, RGB(255, 0, 0));
    TBitmap copy(first);
    copy.DiscardPixels();
    EXPECT_FALSE(copy.SharesPixelsWith(first));
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            copy.Canvas().SetPixel(x, y, RGB(0, 255, 0));
    EXPECT_EQ(first.ScanLine(3)[2], 0x00FF0000u);
    EXPECT_EQ(first.ScanLine(0)[0], 0u);
    EXPECT_EQ(copy.ScanLine(3)[2], 0x0000FF00u);
}

} // namespace
