// A bitmap's canvas sets pixels by writing the bitmap's memory, between drawing
// that goes through GDI: each must land where, and in the order, it was drawn.
#include "graphics/Graphics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

constexpr TColor Red = RGB(255, 0, 0);
constexpr TColor Green = RGB(0, 255, 0);
constexpr TColor Blue = RGB(0, 0, 255);

TEST(CanvasMemory, PixelsLinesAndTextLandInTheOrderDrawn) {
    TBitmap bitmap(60, 30);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Pen().SetColor(Red);
    canvas.MoveTo(0, 5);
    canvas.LineTo(60, 5);
    canvas.SetPixel(3, 5, Green); // over the line
    canvas.SetPixel(3, 6, Green);
    // Drawn through a handle given out, then over by the canvas, then through a
    // handle again.
    ::SetPixel(canvas.Handle(), 10, 10, Blue);
    ::SetPixel(canvas.Handle(), 11, 10, Blue);
    canvas.SetPixel(10, 10, Green);
    ::SetPixel(canvas.Handle(), 12, 10, Blue);
    canvas.SetPixel(12, 10, Green);
    ::SetPixel(canvas.Handle(), 12, 10, Red);
    ::SetPixel(canvas.Handle(), 13, 10, Blue);
    canvas.BeginPixels().SetPixel(13, 10, Green); // a run, as the noise view sets pixels
    // Pixels under the text, then the text: its white box covers them all.
    for (int y = 15; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            canvas.SetPixel(x, y, Blue);
    canvas.Font().SetColor(clBlack);
    canvas.TextOut(2, 15, "Wg");
    SIZE box{};
    GetTextExtentPoint32A(canvas.Handle(), "Wg", 2, &box);
    ASSERT_GT(box.cx, 4);
    canvas.SetPixel(2, 15, Green); // and a pixel after the text

    EXPECT_EQ(canvas.Pixel(0, 5), Red);
    EXPECT_EQ(canvas.Pixel(59, 5), Red);
    EXPECT_EQ(canvas.Pixel(3, 5), Green);
    EXPECT_EQ(canvas.Pixel(3, 6), Green);
    EXPECT_EQ(canvas.Pixel(10, 10), Green);
    EXPECT_EQ(canvas.Pixel(11, 10), Blue);
    EXPECT_EQ(canvas.Pixel(12, 10), Red);
    EXPECT_EQ(canvas.Pixel(13, 10), Green);
    EXPECT_EQ(canvas.Pixel(2, 15), Green);
    int ink = 0;
    for (int y = 15; y < 15 + box.cy && y < 30; ++y) {
        for (int x = 2; x < 2 + box.cx; ++x) {
            const TColor c = canvas.Pixel(x, y);
            if (x == 2 && y == 15)
                continue;
            ASSERT_TRUE(c == clWhite || c == clBlack) << x << "," << y;
            ink += c == clBlack;
        }
    }
    EXPECT_GT(ink, 5);
    EXPECT_EQ(canvas.Pixel(2 + box.cx, 15), Blue) << "beside the text";
    EXPECT_EQ(bitmap.ScanLine(10)[10], 0x0000FF00u) << "memory is 0x00RRGGBB";
}

// Pixels set through the canvas never reach a copy sharing the surface, in
// either direction; off the bitmap they draw nothing.
TEST(CanvasMemory, DirectWritesStayWithTheirOwnBitmap) {
    TBitmap original(4, 3);
    original.Canvas().SetPixel(0, 0, Red); // the canvas now writes memory
    const TBitmap copy(original);
    original.Canvas().SetPixel(1, 1, Green);
    EXPECT_EQ(copy.ScanLine(1)[1], 0u);
    EXPECT_EQ(copy.ScanLine(0)[0], 0x00FF0000u);

    TBitmap second(original);
    second.Canvas().SetPixel(2, 2, Blue);
    EXPECT_EQ(original.ScanLine(2)[2], 0u);
    EXPECT_EQ(second.ScanLine(1)[1], 0x0000FF00u);

    TPicture picture;
    picture.Assign(second);
    second.Canvas().SetPixel(3, 0, Blue);
    EXPECT_EQ(picture.Bitmap().ScanLine(0)[3], 0u) << "the picture's copy";

    constexpr std::pair<int, int> Outside[] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {-5, 9}};
    for (const auto& [x, y] : Outside)
        second.Canvas().SetPixel(x, y, Red);
    int set = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            set += second.ScanLine(y)[x] != 0;
    EXPECT_EQ(set, 4);
}

// A canvas over a context with no memory of its own (a window's, say) still
// draws through the context.
TEST(CanvasMemory, ACanvasWithoutMemorySetsPixelsThroughItsContext) {
    TBitmap bitmap(5, 5);
    TCanvas over(bitmap.Canvas().Handle());
    over.SetPixel(4, 4, Green);
    over.SetPixel(5, 4, Green);
    const TCanvas::PixelRun run = over.BeginPixels();
    run.SetPixel(3, 4, Blue);
    run.SetPixel(-1, 4, Blue);
    EXPECT_EQ(bitmap.ScanLine(4)[4], 0x0000FF00u);
    EXPECT_EQ(bitmap.ScanLine(4)[3], 0x000000FFu);
}

} // namespace
