// The form's face and its text are the desktop's colours: when the user picks
// others (a High Contrast theme, say), the window repaints in them.
#include "FormsTestSupport.h"

#include <algorithm>
#include <cstdint>

namespace {

std::uint32_t AsShown(COLORREF color) {
    return static_cast<std::uint32_t>(GetRValue(color)) << 16 |
           static_cast<std::uint32_t>(GetGValue(color)) << 8 | GetBValue(color);
}

// Sets the desktop's face and text colours for one test, and puts back those it
// found. SetSysColors tells every top-level window (WM_SYSCOLORCHANGE).
class DesktopColors {
  public:
    DesktopColors(COLORREF face, COLORREF text) {
        const COLORREF wanted[2] = {face, text};
        SetSysColors(2, indices_, wanted);
    }
    ~DesktopColors() { SetSysColors(2, indices_, saved_); }
    DesktopColors(const DesktopColors&) = delete;
    DesktopColors& operator=(const DesktopColors&) = delete;

  private:
    const int indices_[2] = {COLOR_BTNFACE, COLOR_WINDOWTEXT};
    const COLORREF saved_[2] = {GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOWTEXT)};
};

using SystemColorsTest = FormsTest;

TEST_F(SystemColorsTest, FormAndControlsRepaintInTheDesktopsNewColours) {
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    group->SetBounds(8, 8, 150, 80);
    group->SetCaption("Group");
    auto* label = new TLabel(form);
    label->SetParent(group);
    label->SetBounds(10, 30, 60, 13);
    label->SetCaption("HIH");
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(170, 8, 60, 60);
    panel->SetBevelOuter(bvLowered);
    form->Show();
    UpdateWindow(WindowOf(*form));

    // Neither the default colours of Windows nor of Wine, nor each other.
    const COLORREF face = RGB(0, 96, 0);
    const COLORREF text = RGB(255, 255, 0);
    const DesktopColors desktop(face, text);
    ASSERT_EQ(GetSysColor(COLOR_BTNFACE), face);

    const auto shownFace = [&](const TControl& control, int x, int y) {
        return probe::Capture(control).At(x, y) == AsShown(face);
    };
    EXPECT_TRUE(PumpUntil([&] { return shownFace(*form, 2, 2); })) << "the form's face";
    EXPECT_TRUE(PumpUntil([&] { return shownFace(*group, 75, 60); })) << "inside the group box";
    EXPECT_TRUE(PumpUntil([&] { return shownFace(*panel, 30, 30); })) << "inside the panel";

    // The caption in the new text colour on the new face, and nothing left of
    // the old ones.
    const probe::Shown caption = probe::Capture(*label);
    const auto count = [&](COLORREF color) {
        return std::count(caption.pixels.begin(), caption.pixels.end(), AsShown(color));
    };
    EXPECT_GT(count(text), 0) << "the caption's text";
    EXPECT_GT(count(face), 0) << "the caption's background";
    EXPECT_EQ(count(RGB(0, 0, 0)) + count(RGB(240, 240, 240)), 0) << "the old colours";
}

} // namespace
