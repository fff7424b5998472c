/*
 * Checks the controls against the real windows behind them: styles, places, parents, fonts, focus
 * and painted pixels. Each test builds its controls on the fixture's form, changes them through
 * their own methods, and then asks Windows for the result, so a property that is stored but never
 * reaches the window is caught. Owner and parent are set separately throughout: the owner is given
 * to the constructor, the parent by SetParent. Tests of focus and painting have to show the form
 * first.
 */
#include "WindowsTestSupport.h"

namespace {

using ControlsTest = WindowsTest;

TEST_F(ControlsTest, FormIsAFixedStayOnTopWindowWithOnlyACloseButton) {
    // Cyrillic text shows that the caption's UTF-8 reaches the window as UTF-16.
    form->SetCaption("Переход");
    form->SetBorderStyle(bsSingle);
    form->SetBorderIcons({biSystemMenu});
    form->SetFormStyle(fsStayOnTop);
    form->Show();

    HWND window = WindowOf(*form);
    const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(TextOf(window), L"Переход");
    // WS_CAPTION is made of two style bits, so the masked value is compared as a whole; a test for
    // non-zero would accept a window with just one of them.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client, (RECT{0, 0, 314, 220}));
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    // Width takes in the frame, ClientWidth does not.
    EXPECT_EQ(form->Width(), frame.right - frame.left);
    EXPECT_EQ(form->ClientWidth(), 314);
}

TEST_F(ControlsTest, ControlsSitAtTheirBoundsInsideTheirParents) {
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    // SetBounds takes left, top, width and height, while the RECTs below hold right and bottom:
    // the edit's 26, 16, 63, 21 becomes 26, 16, 89, 37, counted from its group box.
    group->SetBounds(8, 65, 97, 88);
    auto* edit = new TEdit(form);
    edit->SetParent(group);
    edit->SetBounds(26, 16, 63, 21);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(111, 14, 195, 134);
    auto* image = new TImage(form);
    image->SetParent(panel);
    image->SetBounds(2, 2, 190, 130);

    struct Expected {
        const char* name;
        TControl* control;
        TWinControl* parent;
        RECT place;
    };
    for (const Expected& row :
         {Expected{"group", group, form, {8, 65, 105, 153}}, Expected{"edit", edit, group, {26, 16, 89, 37}},
          Expected{"panel", panel, form, {111, 14, 306, 148}},
          Expected{"image", image, panel, {2, 2, 192, 132}}}) {
        EXPECT_EQ(row.control->Parent(), row.parent) << row.name;
        // The parent is checked twice, as the control knows it and as Windows does.
        EXPECT_EQ(GetParent(WindowOf(*row.control)), WindowOf(*row.parent)) << row.name;
        EXPECT_EQ(PlaceOf(WindowOf(*row.control)), row.place) << row.name;
    }
}

TEST_F(ControlsTest, ChildOwnedElsewhereSurvivesItsParent) {
    // Owns the edit, while the group box is merely its parent. The edit is freed with this object
    // at the end of the test and not with the group box.
    TComponent elsewhere(nullptr);
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    auto* edit = new TEdit(&elsewhere);
    edit->SetParent(group);
    edit->SetText("kept");

    delete group;

    EXPECT_EQ(edit->Parent(), nullptr);
    // Windows destroys child windows along with their parent, so the edit's window has to leave
    // the group box before that one goes. It lives on hidden, with its text.
    ASSERT_TRUE(IsWindow(WindowOf(*edit)));
    EXPECT_FALSE(IsWindowVisible(WindowOf(*edit)));
    EXPECT_EQ(edit->Text(), "kept");
    EXPECT_EQ(TextOf(WindowOf(*edit)), L"kept");
}

// The user's Tab and Shift+Tab, through the system's input queue and the loop.
TEST_F(ControlsTest, TabAndShiftTabVisitEachParentsFieldsInTabOrder) {
    auto* first = new TGroupBox(form);
    first->SetParent(form);
    first->SetBounds(0, 0, 150, 100);
    auto* second = new TGroupBox(form);
    second->SetParent(form);
    second->SetBounds(160, 0, 150, 100);
    auto* a = new TEdit(form);
    a->SetParent(first);
    a->SetBounds(10, 20, 50, 21);
    auto* b = new TEdit(form);
    b->SetParent(first);
    b->SetBounds(10, 50, 50, 21);
    auto* c = new TEdit(form);
    c->SetParent(second);
    c->SetBounds(10, 20, 50, 21);

    // Moving a control to place 0 pushes its sibling from 0 to 1. The second group box now comes
    // before the first, and b before a, so the whole order is c, b, a.
    second->SetTabOrder(0);
    b->SetTabOrder(0);
    EXPECT_EQ(first->TabOrder(), 1);
    EXPECT_EQ(a->TabOrder(), 1);

    ShowAndFocus();
    ASSERT_TRUE(c->Focused()) << "the first field in tab order starts with the focus";
    std::vector<TEdit*> visited;
    for (int i = 0; i < 3; ++i) {
        PressKey(VK_TAB);
        // The field that must lose the focus: c for the first Tab, then whichever was visited
        // last.
        TEdit* before = visited.empty() ? c : visited.back();
        // The key goes through the input queue, so the focus changes only some time later, while
        // messages are pumped.
        ASSERT_TRUE(PumpUntil([&] { return !before->Focused(); })) << "Tab did not move the focus";
        for (TEdit* edit : {a, b, c})
            if (edit->Focused())
                visited.push_back(edit);
    }
    // After a, the last field in the order, Tab wraps round to c.
    EXPECT_EQ(visited, (std::vector<TEdit*>{b, a, c}));

    KeyDown(VK_SHIFT);
    PressKey(VK_TAB);
    // The key state belongs to the system and not to the test, so Shift must be let go again.
    KeyUp(VK_SHIFT);
    EXPECT_TRUE(PumpUntil([&] { return a->Focused(); })) << "Shift+Tab goes back";
}

// Asks the window itself which font it uses, not the control. The handle still belongs to the
// control, so it is only read here and not deleted.
LOGFONTW FontOf(const TControl& control) {
    LOGFONTW font{};
    auto* handle = reinterpret_cast<HFONT>(SendMessageW(WindowOf(control), WM_GETFONT, 0, 0));
    GetObjectW(handle, sizeof font, &font);
    return font;
}

TEST_F(ControlsTest, ChildrenTakeTheFormFontUnlessTheySetTheirOwn) {
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    auto* inherits = new TLabel(form);
    inherits->SetParent(group);
    auto* own = new TLabel(form);
    own->SetParent(group);
    // Changing its own font is what cuts the label off from the form's; ParentFont turns false by
    // itself.
    own->Font().SetName("Courier New");

    // The form's font is set after the children exist, so the change has to be passed on to them,
    // through the group box as well.
    form->Font().SetName("Tahoma");
    form->Font().SetHeight(11);
    form->Font().SetBold(true);

    EXPECT_TRUE(inherits->ParentFont());
    EXPECT_TRUE(inherits->Font().Bold());
    const LOGFONTW inherited = FontOf(*inherits);
    EXPECT_EQ(std::wstring(inherited.lfFaceName), L"Tahoma");
    // A negative lfHeight asks for that character height; a positive one would mean the height of
    // the whole cell.
    EXPECT_EQ(inherited.lfHeight, -11);
    EXPECT_EQ(inherited.lfWeight, FW_BOLD);
    EXPECT_EQ(std::wstring(FontOf(*group).lfFaceName), L"Tahoma");
    EXPECT_FALSE(own->ParentFont());
    EXPECT_EQ(std::wstring(FontOf(*own).lfFaceName), L"Courier New");
    EXPECT_EQ(FontOf(*own).lfWeight, FW_NORMAL);
}

// Heights that do not survive a trip through points (14 px is 10.5 pt) too.
TEST_F(ControlsTest, InheritedFontKeepsTheExactPixelHeight) {
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    auto* label = new TLabel(form);
    label->SetParent(group);
    // At 96 dpi none of these is a whole number of points (11 px is 8.25 pt, 18 px is 13.5 pt), so
    // rounding on the way would show.
    for (int height : {11, 13, 14, 17, 18, 25}) {
        form->Font().SetHeight(height);
        EXPECT_EQ(label->Font().Height(), height);
        EXPECT_EQ(FontOf(*label).lfHeight, -height) << "at " << height << " px";
    }
}

// Tahoma at a character height of 11 pixels, as Windows lays it out: the sizes
// the main window's layout was drawn with. Under Wine's Tahoma the widths are
// those the test measures itself; -1: a blank's width, which stands in for an
// empty caption.
struct LabelSize {
    const char* name;
    const char* caption;
    int width, height;
};

class LabelSizeTest : public WindowsTest, public testing::WithParamInterface<LabelSize> {};

TEST_P(LabelSizeTest, AutoSizedLabelIsAsBigAsItsCaption) {
    const LabelSize& row = GetParam();
    form->Font().SetName("Tahoma");
    form->Font().SetHeight(11);
    auto* label = new TLabel(form);
    label->SetParent(form);
    // Far too big on purpose: the label has to shrink to its caption by itself.
    label->SetBounds(8, 8, 100, 100);
    // A first caption makes the next call a real change, even in the row whose caption is empty.
    label->SetCaption("before");
    label->SetCaption(row.caption);

    const TahomaMetrics tahoma;
    // A negative width means that of a blank. Otherwise the table's number counts if the font is
    // Windows' own Tahoma, and the measured width if it is another one.
    const int width = row.width < 0         ? tahoma.Width(" ")
                      : tahoma.WindowsOwn() ? row.width
                                            : tahoma.Width(row.caption);
    EXPECT_EQ(label->Width(), width);
    EXPECT_EQ(label->Height(), row.height);
    // The window must have followed the control: for "Color" with Windows' own font it covers 8, 8
    // to 33, 21.
    EXPECT_EQ(PlaceOf(WindowOf(*label)), (RECT{8, 8, 8 + width, 8 + row.height}));
    // The blank is only used for the size; an empty caption stays empty in the window.
    EXPECT_EQ(TextOf(WindowOf(*label)), forms_win32::Widen(row.caption));
}

INSTANTIATE_TEST_SUITE_P(Tahoma11, LabelSizeTest,
                         testing::Values(LabelSize{"Color", "Color", 25, 13}, LabelSize{"Digit", "0", 6, 13},
                                         LabelSize{"XY", "X, Y", 19, 13}, LabelSize{"Web", "WEB", 22, 13},
                                         LabelSize{"WebInitial", "000000", 36, 13},
                                         LabelSize{"ToJump", "Для перехода", 72, 13},
                                         LabelSize{"PressEnter", "нажми ENTER", 67, 13},
                                         LabelSize{"EmptyKeepsABlank", "", -1, 13}),
                         RowName());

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
    // RDW_UPDATENOW has the panel painted before the call returns, so the pixels can be read right
    // after it.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

    HDC dc = GetDC(window);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    struct Pixel {
        int x, y;
        COLORREF color;
    };
    // The panel is 40 by 30, so its outer bevel lies at 0, 39 and 29, and the inner one a pixel
    // further in, at 1, 38 and 28. The point 20, 15 is inside both and keeps the face colour.
    for (const Pixel& p : {Pixel{0, 0, shadow}, Pixel{20, 0, shadow}, Pixel{0, 15, shadow},
                           Pixel{39, 15, highlight}, Pixel{20, 29, highlight}, Pixel{1, 1, shadow},
                           Pixel{38, 15, highlight}, Pixel{20, 28, highlight}, Pixel{20, 15, clBtnFace}})
        EXPECT_EQ(GetPixel(dc, p.x, p.y), p.color) << p.x << "," << p.y;
    // A DC from GetDC has to be given back with the same window.
    ReleaseDC(window, dc);
}

} // namespace
