// The real error box, the system's: what only a running box can show.
#include "FormsTestSupport.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

using ApplicationTest = FormsTest;

// The system's message boxes of this thread that are on screen.
std::vector<HWND> OpenMessageBoxes() {
    std::vector<HWND> found;
    // The callback captures nothing, so that it converts to a plain function pointer; the vector
    // reaches it through the LPARAM. Returning TRUE keeps the enumeration going, so a second box
    // would be counted too.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (std::wstring_view(name) == L"#32770" && IsWindowVisible(window))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

struct BoxContent {
    std::wstring text;
    bool icon = false;
};

// Text comes from the static controls that hold no icon; with several non-empty ones, the last
// enumerated wins.
BoxContent ContentOf(HWND box) {
    BoxContent content;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM out) {
            auto& found = *reinterpret_cast<BoxContent*>(out);
            wchar_t name[16] = {};
            GetClassNameW(child, name, 16);
            if (_wcsicmp(name, L"Static") != 0)
                return TRUE;
            // The static's type is a number in the low bits, not a flag: SS_ICON is 3, which
            // shares bits with SS_CENTER (1) and SS_RIGHT (2), so the whole masked value is
            // compared.
            if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                found.icon = true;
            else if (const std::wstring text = TextOf(child); !text.empty())
                found.text = text;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&content));
    return content;
}

// The real box: modal, yet the timer keeps ticking under it, and the errors of
// those ticks open no more boxes.
TEST_F(ApplicationTest, OpenErrorBoxKeepsTicksGoingAndStaysTheOnlyOne) {
    app.SetMessageBoxHook(nullptr);
    TForm* Form1 = nullptr;
    app.CreateForm(Form1);
    auto* timer = new TTimer(Form1);
    timer->SetInterval(1);
    int ticks = 0;
    std::vector<HWND> open;
    BoxContent content;
    std::wstring title;
    timer->OnTimer = [&](TObject*) {
        // Ticks 1 to 19 throw; the 20th looks at what they left on screen.
        if (++ticks < 20)
            throw Exception("tick failed");
        timer->SetEnabled(false);
        open = OpenMessageBoxes();
        if (open.size() == 1) {
            content = ContentOf(open[0]);
            title = TextOf(open[0]);
            // Posted, not sent, so this handler finishes before the box handles its OK.
            PostMessageW(open[0], WM_COMMAND, IDOK, 0);
        }
        PostMessageW(WindowOf(*Form1), WM_CLOSE, 0, 0);
    };
    app.Run();

    EXPECT_EQ(ticks, 20);
    // Title and content are filled only when exactly one box was found, so the test stops here
    // otherwise.
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(title, L"Tivorel");
    // The exception's text had no full stop; the box shows one.
    EXPECT_EQ(content.text, L"tick failed.");
    EXPECT_TRUE(content.icon);
    EXPECT_TRUE(OpenMessageBoxes().empty());
}

} // namespace
