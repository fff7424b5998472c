// Pens and fonts come from a store shared by every canvas: equal ones share a
// handle, and a handle in use is never deleted, however many are in use.
#include "graphics/Graphics.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace {

TEST(DrawingToolStore, EqualPensAndFontsShareOneHandle) {
    TPen white;
    white.SetColor(clWhite);
    TPen other;
    other.SetColor(clWhite);
    EXPECT_EQ(white.Handle(), other.Handle());
    other.SetColor(clBlack);
    EXPECT_NE(white.Handle(), other.Handle());

    TFont a;
    TFont b;
    a.SetName("Courier New");
    b.SetName("Courier New");
    a.SetBold(true);
    EXPECT_NE(a.Handle(), b.Handle());
    b.SetBold(true);
    EXPECT_EQ(a.Handle(), b.Handle());
}

// More pens in use than the store keeps: none is deleted while others come and go.
TEST(DrawingToolStore, PensInUseOutliveTheStoresBound) {
    constexpr int InUse = 12;
    const auto colorOf = [](int i) { return RGB(static_cast<BYTE>(10 * i), 1, 2); };
    std::vector<std::unique_ptr<TPen>> pens;
    for (int i = 0; i < InUse; ++i) {
        pens.push_back(std::make_unique<TPen>());
        pens.back()->SetColor(colorOf(i));
        ASSERT_NE(pens.back()->Handle(), nullptr);
    }
    for (int i = 0; i < 40; ++i) {
        TPen passing;
        passing.SetColor(RGB(3, 4, static_cast<BYTE>(i)));
        ASSERT_NE(passing.Handle(), nullptr);
    }
    TBitmap bitmap(InUse, 1);
    HDC dc = bitmap.Canvas().Handle();
    for (int i = 0; i < InUse; ++i) {
        const HGDIOBJ original = SelectObject(dc, pens[static_cast<std::size_t>(i)]->Handle());
        MoveToEx(dc, i, 0, nullptr);
        LineTo(dc, i + 1, 0);
        SelectObject(dc, original);
        EXPECT_EQ(GetPixel(dc, i, 0), colorOf(i)) << i;
    }
}

} // namespace
