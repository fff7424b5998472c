// The form's window as Win32 is asked for it: its styles and frame.
#include "FormsTestSupport.h"

namespace {

using ControlsTest = FormsTest;

TEST_F(ControlsTest, FormIsAFixedStayOnTopWindowWithOnlyACloseButton) {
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
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the result is compared with the whole
    // mask: a non-zero test would pass with just one of them.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    RECT client{};
    GetClientRect(window, &client);
    // Nothing above sets a size, so the form brings this one with it; a client rectangle starts at
    // 0,0, which makes right and bottom its width and height.
    EXPECT_EQ(client, (RECT{0, 0, 314, 220}));
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    // Width includes the frame, as GetWindowRect does; ClientWidth leaves it out.
    EXPECT_EQ(form->Width(), frame.right - frame.left);
    EXPECT_EQ(form->ClientWidth(), 314);
}

} // namespace
