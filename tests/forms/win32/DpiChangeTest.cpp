// The form's window moving between monitors of different DPI, as Windows tells
// it: WM_GETDPISCALEDSIZE asks for the size the window wants at the new DPI, then
// WM_DPICHANGED brings the new DPI and a suggested rectangle on the new monitor.
// Wine on Xvfb has a single DPI and never sends either, so the tests send them.
#include "FormsTestSupport.h"

#include <ostream>

inline bool operator==(const SIZE& a, const SIZE& b) {
    return a.cx == b.cx && a.cy == b.cy;
}

inline std::ostream& operator<<(std::ostream& out, const SIZE& s) {
    return out << s.cx << "x" << s.cy;
}

namespace {

// The borders Windows puts around a client area at dpi, for the window's styles.
RECT BordersAt(HWND window, UINT dpi) {
    RECT borders{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&borders, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), dpi);
    return borders;
}

SIZE FrameAround(HWND window, SIZE client, UINT dpi) {
    const RECT borders = BordersAt(window, dpi);
    return {client.cx + borders.right - borders.left, client.cy + borders.bottom - borders.top};
}

// The client area the window has at dpi: its frame less the borders of that DPI.
// (Under Wine the window stays at the system's DPI, so GetClientRect would take
// off the borders of that one.)
SIZE ClientAt(HWND window, UINT dpi) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const RECT borders = BordersAt(window, dpi);
    return {frame.right - frame.left - (borders.right - borders.left),
            frame.bottom - frame.top - (borders.bottom - borders.top)};
}

// The form's 314 x 220 client area in pixels, rounded as MulDiv rounds.
SIZE ClientPixels(UINT dpi) {
    switch (dpi) {
    case 96:
        return {314, 220};
    case 120:
        return {393, 275}; // 392.5 x 275
    case 144:
        return {471, 330};
    case 192:
        return {628, 440};
    default:
        ADD_FAILURE() << "no client size for " << dpi << " dpi";
        return {};
    }
}

// What Windows suggests when a window crosses to a monitor of another DPI: a
// place on the new monitor, with the size the window asked for.
RECT Suggested(HWND window, POINT at, UINT dpi) {
    RECT frame{};
    GetWindowRect(window, &frame);
    SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    SendMessageW(window, WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&size));
    return {at.x, at.y, at.x + size.cx, at.y + size.cy};
}

// Without an answer to WM_GETDPISCALEDSIZE, Windows scales the whole frame in
// proportion instead, and the caption and borders do not scale so.
RECT Proportional(HWND window, POINT at, UINT from, UINT to) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return {at.x, at.y, at.x + MulDiv(frame.right - frame.left, static_cast<int>(to), static_cast<int>(from)),
            at.y + MulDiv(frame.bottom - frame.top, static_cast<int>(to), static_cast<int>(from))};
}

void ChangeDpi(HWND window, UINT dpi, const RECT& suggested) {
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

class DpiChangeTest : public FormsTest {
  protected:
    DpiChangeTest() {
        // The program's own frame: a caption with only the close button.
        form->SetBorderStyle(bsSingle);
        form->SetBorderIcons({biSystemMenu});
        form->SetBounds(133, 77, form->Width(), form->Height());
        window = WindowOf(*form);
    }

    HWND window = nullptr;
};

TEST_F(DpiChangeTest, AsksForTheFrameAroundTheClientAreaAtTheNewDpi) {
    for (const UINT dpi : {96u, 120u, 144u, 192u}) {
        SIZE size{1, 1};
        const LRESULT answered =
            SendMessageW(window, WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&size));
        EXPECT_TRUE(answered) << dpi << " dpi";
        EXPECT_EQ(size, FrameAround(window, ClientPixels(dpi), dpi)) << dpi << " dpi";
    }
}

// Ten crossings between a monitor at 96 dpi and one at another DPI, the window
// dropped at the same places each time; the places are chosen so that a round
// trip through 96-dpi units moves them (at 120 dpi 642 pixels are 513.6 units).
struct Crossing {
    const char* name;
    UINT otherDpi;
    bool proportional; // the suggested size is Windows' guess, not the one asked for
    friend void PrintTo(const Crossing& crossing, std::ostream* out) { *out << crossing.name; }
};

class DpiCrossingTest : public DpiChangeTest, public testing::WithParamInterface<Crossing> {};

TEST_P(DpiCrossingTest, ClientAreaIsExactAndThePositionDoesNotDrift) {
    const Crossing crossing = GetParam();
    form->Show();
    const POINT home{133, 77};
    const POINT away{642, 202};
    ASSERT_EQ(PlaceOf(window).left, home.x);
    ASSERT_EQ(PlaceOf(window).top, home.y);

    UINT dpi = 96;
    const auto expectAt = [&](POINT at, const char* after) {
        SCOPED_TRACE(after);
        const RECT frame = PlaceOf(window);
        EXPECT_EQ(frame.left, at.x);
        EXPECT_EQ(frame.top, at.y);
        EXPECT_EQ(ClientAt(window, dpi), ClientPixels(dpi));
        // The forms classes see the client area unchanged, and the position in
        // 96-dpi units.
        EXPECT_EQ(form->ClientWidth(), 314);
        EXPECT_EQ(form->ClientHeight(), 220);
        EXPECT_EQ(form->Left(), MulDiv(at.x, 96, static_cast<int>(dpi)));
        EXPECT_EQ(form->Top(), MulDiv(at.y, 96, static_cast<int>(dpi)));
    };
    for (int move = 0; move < 10; ++move) {
        SCOPED_TRACE(testing::Message() << "move " << move + 1);
        const UINT to = dpi == 96 ? crossing.otherDpi : 96;
        const POINT at = to == 96 ? home : away;
        ChangeDpi(window, to,
                  crossing.proportional ? Proportional(window, at, dpi, to) : Suggested(window, at, to));
        dpi = to;
        expectAt(at, "the DPI change");
        // Anything that places the frame again (a new client size, a style)
        // leaves it where Windows put it.
        form->SetClientWidth(form->ClientWidth());
        expectAt(at, "placing the frame again");
    }
    EXPECT_EQ(dpi, 96u);
    EXPECT_EQ(form->Left(), home.x);
    EXPECT_EQ(form->Top(), home.y);
}

INSTANTIATE_TEST_SUITE_P(Monitors, DpiCrossingTest,
                         testing::Values(Crossing{"At144", 144, false}, Crossing{"At120", 120, false},
                                         Crossing{"At120ProportionalSuggestion", 120, true}),
                         RowName());

SIZE IconSize(HWND window, WPARAM kind) {
    auto* icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, kind, 0));
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return {};
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return {bitmap.bmWidth, bitmap.bmHeight};
}

// The caption's and Alt+Tab's icons in the sizes of the window's DPI (32 and 16
// pixels at 96 dpi), loaded again at each change, the old ones destroyed.
TEST_F(DpiChangeTest, IconsAreLoadedInTheSizesOfTheNewDpi) {
    EXPECT_EQ(IconSize(window, ICON_BIG), (SIZE{32, 32}));
    EXPECT_EQ(IconSize(window, ICON_SMALL), (SIZE{16, 16}));

    auto* oldBig = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    auto* oldSmall = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    ChangeDpi(window, 192, Suggested(window, {200, 100}, 192));
    EXPECT_EQ(IconSize(window, ICON_BIG), (SIZE{64, 64}));
    EXPECT_EQ(IconSize(window, ICON_SMALL), (SIZE{32, 32}));
    ICONINFO info{};
    EXPECT_FALSE(oldBig && GetIconInfo(oldBig, &info)) << "the 32-pixel icon is still there";
    EXPECT_FALSE(oldSmall && GetIconInfo(oldSmall, &info)) << "the 16-pixel icon is still there";

    ChangeDpi(window, 96, Suggested(window, {133, 77}, 96));
    EXPECT_EQ(IconSize(window, ICON_BIG), (SIZE{32, 32}));
    EXPECT_EQ(IconSize(window, ICON_SMALL), (SIZE{16, 16}));
}

} // namespace
