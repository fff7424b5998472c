#include "FormsTestSupport.h"

namespace {

using ControlsTest = FormsTest;

// The sunken frame around the magnifier: two one-pixel bevels, each the button
// shadow above and left, the highlight below and right.
TEST_F(ControlsTest, LoweredPanelDrawsTwoSunkenBevels) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 40, 30);
    panel->SetBevelOuter(bvLowered);
    panel->SetBevelInner(bvLowered);
    form->Show();
    HWND window = WindowOf(*panel);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

    HDC dc = GetDC(window);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    struct Pixel {
        int x, y;
        COLORREF color;
    };
    for (const Pixel& p : {Pixel{0, 0, shadow}, Pixel{20, 0, shadow}, Pixel{0, 15, shadow},
                           Pixel{39, 15, highlight}, Pixel{20, 29, highlight}, Pixel{1, 1, shadow},
                           Pixel{38, 15, highlight}, Pixel{20, 28, highlight}, Pixel{20, 15, ColorToRGB(clBtnFace)}})
        EXPECT_EQ(GetPixel(dc, p.x, p.y), p.color) << p.x << "," << p.y;
    ReleaseDC(window, dc);
}

} // namespace
