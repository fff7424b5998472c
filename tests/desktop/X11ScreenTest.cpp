// The X backend against a real server. Run under tools/xvfb-run-test.sh; each
// suite expects the screen its ctest entry starts (see CMakeLists.txt):
//   X11Screen*            1280x1024x24
//   X11Monitors*           3200x1080x24 (two monitors are made with xrandr)
//   X11OtherDepths*        depth 16 or 30
//   X11PseudoColour*       depth 8
// A second connection of the test's own plays the user and the other clients:
// it paints the root window, moves the pointer and sets resources.
#include "desktop/X11Screen.h"
#include "core/MagnifierGeometry.h"
#include "desktop/Desktop.h"
#include "gdi/SoftGdi.h"
#include "support/PrivateXvfb.h"
#include "support/RootWindow.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using desktop::X11Screen;
using desktop::X11ScreenOptions;

// The screen context reads whichever screen is current: this makes screen the one.
HDC ScreenDCOf(desktop::Screen& screen) {
    desktop::SetScreen(&screen);
    return desktop::GetDC(nullptr);
}

// Every root pixel is distinct and tells where it is: x in the high 12 bits, y in
// the low 12 (screens here are under 4096 pixels a side).
std::uint32_t Pattern(long long rootX, long long rootY) {
    return static_cast<std::uint32_t>(rootX << 12 | rootY);
}
std::uint32_t Inverted(long long rootX, long long rootY) {
    return ~Pattern(rootX, rootY) & 0xFFFFFFu;
}

class XClient {
  public:
    XClient() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root = screen->root;
        width = screen->width_in_pixels;
        height = screen->height_in_pixels;
        depth = screen->root_depth;
    }
    ~XClient() { xcb_disconnect(connection_); }
    bool Ok() const { return !xcb_connection_has_error(connection_); }

    // Paints the root background with f(x, y) (0x00RRGGBB) and clears the root, so
    // that reading the root returns exactly that.
    template <typename F> void PaintRoot(F f) {
        testsupport::PaintRoot(connection_, root, depth, width, height, f);
    }

    // Another client moves the pointer: no device moved, so no raw motion.
    void Warp(int rootX, int rootY) { testsupport::WarpPointer(connection_, root, rootX, rootY); }
    // The user moves the pointer: through XTest, as a mouse would, raw motion included.
    void Move(int rootX, int rootY) { testsupport::FakeMotion(connection_, root, rootX, rootY); }

    POINT Pointer() {
        const auto p = testsupport::PointerOnRoot(connection_, root);
        return p ? POINT{p->x, p->y} : POINT{-99999, -99999};
    }

    // Draws straight onto the root window, as a client's window would show there.
    void Fill(int x0, int y0, int w, int h, COLORREF color) {
        const std::uint32_t pixel = softgdi::SwapRedBlue(color);
        const xcb_gcontext_t gc = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc, root, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t r{static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0),
                                static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
        xcb_poly_fill_rectangle(connection_, root, gc, 1, &r);
        xcb_free_gc(connection_, gc);
        Sync();
    }
    void SetResources(const std::string& text) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER,
                            XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(text.size()), text.data());
        Sync();
    }
    void DeleteResources() {
        xcb_delete_property(connection_, root, XCB_ATOM_RESOURCE_MANAGER);
        Sync();
    }

    // A top-level window filled with colour (0x00RRGGBB), or an input-only one.
    xcb_window_t MakeWindow(int x0, int y0, int w, int h, std::optional<std::uint32_t> colour) {
        const xcb_window_t window = xcb_generate_id(connection_);
        const std::uint32_t values[] = {colour.value_or(0), 1};
        xcb_create_window(
            connection_, colour ? depth : 0, window, root, static_cast<std::int16_t>(x0),
            static_cast<std::int16_t>(y0), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
            colour ? XCB_WINDOW_CLASS_INPUT_OUTPUT : XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
            colour ? XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT : XCB_CW_OVERRIDE_REDIRECT,
            colour ? values : values + 1);
        xcb_map_window(connection_, window);
        Sync();
        return window;
    }
    void MoveWindow(xcb_window_t window, int x0, int y0) {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0)};
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        Sync();
    }
    // The window's program draws it anew in another colour.
    void Recolour(xcb_window_t window, std::uint32_t colour) {
        xcb_change_window_attributes(connection_, window, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(connection_, 0, window, 0, 0, 0, 0);
        Sync();
    }
    void DestroyWindow(xcb_window_t window) {
        xcb_destroy_window(connection_, window);
        Sync();
    }

    // Errors our own requests caused: the test's setup must be clean too.
    int Errors() {
        int errors = 0;
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
            errors += e->response_type == 0;
            std::free(e);
        }
        return errors;
    }

    xcb_window_t root = 0;
    int width = 0;
    int height = 0;
    std::uint8_t depth = 0;

  private:
    void Sync() { testsupport::RoundTrip(connection_); }
    xcb_connection_t* connection_;
};

// The desktop under test catches up before and after, as the time between two
// ticks makes it in use: the next tick must then show what was done.
void UserMoves(XClient& x, X11Screen& d, int rootX, int rootY) {
    d.Sync();
    x.Move(rootX, rootY);
    d.Sync();
}
void OtherClientWarps(XClient& x, X11Screen& d, int rootX, int rootY) {
    d.Sync();
    x.Warp(rootX, rootY);
    d.Sync();
}

// An area relative to the pointer's pixel, as X11Screen::KeepReady takes it.
struct KeptArea {
    int left, top, width, height;
};
// What the program keeps ready: the magnifier's source, centred on the pointer's
// pixel, which is what RunTick reads after the pointer. The tests that count round
// trips or lean on the prefetch keep it ready as the program does.
constexpr KeptArea MagnifierArea{-SourceOffsetX, -SourceOffsetY, SourceWidth, SourceHeight};
void KeepReady(X11Screen& d, KeptArea a = MagnifierArea) {
    d.KeepReady(a.left, a.top, a.width, a.height);
}

// The tick the sampler runs, through the same calls: the pointer, GetPixel under
// it, and StretchBlt of the 19 x 13 pixels around it, 10x, into a memory bitmap.
struct Tick {
    POINT pointer{};
    COLORREF pixel = CLR_INVALID;
    std::vector<std::uint32_t> area =
        std::vector<std::uint32_t>(SourceWidth * SourceHeight, 0xDEADBEEFu); // cell centres
};
Tick RunTick(X11Screen& d) {
    constexpr int Scale = MagnifierScale;
    Tick t;
    if (!d.CursorPos(t.pointer))
        return t;
    t.pixel = GetPixel(ScreenDCOf(d), t.pointer.x, t.pointer.y);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = SourceWidth * Scale;
    info.bmiHeader.biHeight = -SourceHeight * Scale;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (bits && StretchBlt(memory, 0, 0, SourceWidth * Scale, SourceHeight * Scale, ScreenDCOf(d),
                           t.pointer.x - SourceOffsetX, t.pointer.y - SourceOffsetY, SourceWidth,
                           SourceHeight, SRCCOPY)) {
        const auto* out = static_cast<const std::uint32_t*>(bits);
        for (int row = 0; row < SourceHeight; ++row)
            for (int col = 0; col < SourceWidth; ++col)
                t.area[static_cast<size_t>(row * SourceWidth + col)] =
                    out[(row * Scale + Scale / 2) * SourceWidth * Scale + col * Scale + Scale / 2];
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return t;
}
COLORREF AsColorRef(std::uint32_t rgb) {
    return RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

// Reads a rect at screen (x, y) and checks every cell against the root pattern,
// given where the primary origin lies on the root: inside the root the pattern,
// outside black, and the result true only when nothing was outside.
void ExpectRead(X11Screen& d, const XClient& x, POINT origin, long long sx, long long sy, int w, int h,
                std::uint32_t (*pattern)(long long, long long) = Pattern) {
    const int stride = w + 1;
    std::vector<std::uint32_t> dst(static_cast<size_t>(stride) * static_cast<size_t>(h), 0xDEADBEEFu);
    bool inside = true;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const long long rx = sx + col + origin.x;
            const long long ry = sy + row + origin.y;
            inside = inside && rx >= 0 && ry >= 0 && rx < x.width && ry < x.height;
        }
    EXPECT_EQ(d.ReadRect(static_cast<int>(sx), static_cast<int>(sy), w, h, dst.data(), stride), inside);
    int wrong = 0;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const long long rx = sx + col + origin.x;
            const long long ry = sy + row + origin.y;
            const bool on = rx >= 0 && ry >= 0 && rx < x.width && ry < x.height;
            const std::uint32_t want = on ? pattern(rx, ry) : 0u;
            const std::uint32_t got = dst[static_cast<size_t>(row * stride + col)];
            if (got != want && ++wrong <= 3)
                ADD_FAILURE() << "at screen " << sx + col << "," << sy + row << ": got " << std::hex << got
                              << " want " << want;
        }
        if (dst[static_cast<size_t>(row * stride + w)] != 0xDEADBEEFu && ++wrong <= 3)
            ADD_FAILURE() << "wrote past the end of row " << row;
    }
    EXPECT_EQ(wrong, 0);
}

class X11ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.Ok()) << "no X server: run this under tools/xvfb-run-test.sh";
        ASSERT_EQ(x.width, 1280) << "this suite expects a 1280x1024x24 screen";
        ASSERT_EQ(x.height, 1024);
        x.PaintRoot(Pattern);
        std::string error;
        d = X11Screen::Open(nullptr, error, options);
        ASSERT_NE(d, nullptr) << error;
    }
    void TearDown() override {
        if (d) {
            EXPECT_EQ(d->XErrors(), 0u);
        }
        EXPECT_EQ(x.Errors(), 0);
    }
    XClient x;
    X11ScreenOptions options; // as the program opens it, unless a fixture says otherwise
    std::unique_ptr<X11Screen> d;
};

TEST_F(X11ScreenTest, ReportsTheRootSizeAndANeutralLayout) {
    EXPECT_EQ(d->Width(), 1280);
    EXPECT_EQ(d->Height(), 1024);
    EXPECT_EQ(d->PrimaryOrigin().x, 0);
    EXPECT_EQ(d->PrimaryOrigin().y, 0);
    EXPECT_EQ(GetDeviceCaps(ScreenDCOf(*d), HORZRES), 1280);
    EXPECT_FALSE(d->ConnectionLost());
}

TEST_F(X11ScreenTest, ReadRectReturnsTheRootExactly) {
    ExpectRead(*d, x, POINT{0, 0}, 0, 0, 1280, 1024);
    ExpectRead(*d, x, POINT{0, 0}, 517, 300, 19, 13);
    ExpectRead(*d, x, POINT{0, 0}, 1279, 1023, 1, 1);
}

TEST_F(X11ScreenTest, RectsCrossingTheScreenEdgesAreClippedAndBlackOutside) {
    struct Case {
        const char* name;
        long long x, y;
        int w, h;
    };
    const Case cases[] = {
        {"left", -5, 100, 19, 13},
        {"right", 1270, 100, 19, 13},
        {"top", 100, -4, 19, 13},
        {"bottom", 100, 1020, 19, 13},
        {"top-left", -9, -6, 19, 13},
        {"top-right", 1270, -6, 19, 13},
        {"bottom-left", -9, 1017, 19, 13},
        {"bottom-right", 1271, 1018, 19, 13},
        {"around all", -3, -2, 1290, 1030},
        {"left of screen", -40, 10, 19, 13},
        {"below screen", 10, 1024, 19, 13},
        {"pixel off a corner", -1, -1, 1, 1},
        {"pixel off the far corner", 1280, 1024, 1, 1},
        {"far away", INT_MIN, INT_MIN, 19, 13},
        {"near int max", INT_MAX - 18, INT_MAX - 12, 19, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POINT p{};
        ASSERT_TRUE(d->CursorPos(p)); // each case in a tick of its own: nothing cached across
        ExpectRead(*d, x, POINT{0, 0}, c.x, c.y, c.w, c.h);
    }
    EXPECT_EQ(d->XErrors(), 0u); // no request ever reached past the root
}

TEST_F(X11ScreenTest, SinglePixelsAtTheCornersAndAroundThem) {
    // A 1x1 read fetches the area kept ready around it: at a corner that area is
    // clipped too, and the pixel itself must still be exact.
    KeepReady(*d);
    for (const POINT p : {POINT{0, 0}, POINT{1279, 0}, POINT{0, 1023}, POINT{1279, 1023}, POINT{640, 0}}) {
        POINT ignored{};
        ASSERT_TRUE(d->CursorPos(ignored));
        EXPECT_EQ(GetPixel(ScreenDCOf(*d), p.x, p.y), AsColorRef(Pattern(p.x, p.y))) << p.x << "," << p.y;
        ExpectRead(*d, x, POINT{0, 0}, p.x - 9, p.y - 6, 19, 13);
    }
}

TEST_F(X11ScreenTest, GetCursorPosFollowsThePointer) {
    desktop::SetScreen(d.get());
    for (const POINT p : {POINT{0, 0}, POINT{1279, 1023}, POINT{640, 512}, POINT{1279, 0}, POINT{3, 1000}}) {
        UserMoves(x, *d, p.x, p.y);
        POINT got{};
        ASSERT_TRUE(desktop::GetCursorPos(&got));
        EXPECT_EQ(got.x, p.x);
        EXPECT_EQ(got.y, p.y);
    }
    desktop::SetScreen(nullptr);
}

TEST_F(X11ScreenTest, SetCursorPosMovesTheRealPointerAndStaysOnScreen) {
    desktop::SetScreen(d.get());
    struct Case {
        int x, y;
        LONG wantX, wantY;
    };
    const Case cases[] = {
        {100, 200, 100, 200},        {0, 0, 0, 0},
        {1279, 1023, 1279, 1023},    {-50, 99999, 0, 1023},
        {1300, -1, 1279, 0},         {65536 + 10, 5, 1279, 5}, // would wrap to x = 10 in a 16-bit request
        {INT_MIN, INT_MAX, 0, 1023},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(desktop::SetCursorPos(c.x, c.y));
        // Done when it returns: another client sees the pointer there at once.
        const POINT real = x.Pointer();
        EXPECT_EQ(real.x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(real.y, c.wantY) << c.x << "," << c.y;
        POINT got{};
        ASSERT_TRUE(desktop::GetCursorPos(&got));
        EXPECT_EQ(got.x, c.wantX);
        EXPECT_EQ(got.y, c.wantY);
    }
    desktop::SetScreen(nullptr);
}

TEST_F(X11ScreenTest, TickReadsThePixelAndMagnifierAreaAroundThePointer) {
    KeepReady(*d); // small moves are then read from the prefetched image
    for (const POINT p :
         {POINT{400, 300}, POINT{403, 301}, POINT{403, 301}, POINT{1000, 900}, POINT{2, 1022}}) {
        UserMoves(x, *d, p.x, p.y);
        const Tick t = RunTick(*d);
        ASSERT_EQ(t.pointer.x, p.x);
        ASSERT_EQ(t.pointer.y, p.y);
        EXPECT_EQ(t.pixel, AsColorRef(Pattern(p.x, p.y)));
        for (int row = 0; row < 13; ++row)
            for (int col = 0; col < 19; ++col) {
                const long long rx = p.x - 9 + col, ry = p.y - 6 + row;
                const bool on = rx >= 0 && ry >= 0 && rx < 1280 && ry < 1024;
                ASSERT_EQ(t.area[static_cast<size_t>(row * 19 + col)], on ? Pattern(rx, ry) : 0u)
                    << "pointer " << p.x << "," << p.y << " cell " << col << "," << row;
            }
    }
}

// What a tick waits for is what the 1 ms tick mostly costs. Where the server
// reports changes, a tick where nothing changed waits for nothing; everywhere a
// smoothly moving pointer waits once, a jump twice, and a tick's reads never go to
// the server twice for the same pixels. Pixels once read keep their snapshot until
// damage touches them.
struct TickStep {
    const char* what;
    enum { Move, Rest, PaintElsewhere, PaintUnder } action;
    int x, y;
    std::uint64_t waitsTracked, waitsUntracked;
    bool sameSnapshot; // as the step before, where changes are tracked
};
constexpr COLORREF Paint = RGB(0x12, 0x34, 0x56);
const TickStep TickSteps[] = {
    {"first tick: nothing prefetched yet", TickStep::Move, 500, 500, 2, 2, false},
    {"resting", TickStep::Rest, 500, 500, 0, 1, true},
    {"moving a few pixels", TickStep::Move, 504, 497, 1, 1, false},
    {"moving by the prefetch margin", TickStep::Move, 512, 505, 1, 1, false},
    {"jumping", TickStep::Move, 900, 100, 2, 2, false},
    {"resting in a corner", TickStep::Move, 1279, 1023, 2, 2, false},
    {"resting in a corner again", TickStep::Rest, 1279, 1023, 0, 1, true},
    {"the screen changes far from the pointer", TickStep::PaintElsewhere, 1279, 1023, 0, 1, true},
    {"the screen changes under the pointer", TickStep::PaintUnder, 1279, 1023, 1, 1, false},
    {"resting over what changed", TickStep::Rest, 1279, 1023, 0, 1, true},
};

void RunTickSteps(XClient& x, X11Screen& d) {
    KeepReady(d);
    std::uint64_t lastSnapshot = 0;
    bool painted = false;
    for (const TickStep& s : TickSteps) {
        SCOPED_TRACE(s.what);
        d.Sync();
        switch (s.action) {
        case TickStep::Move:
            x.Move(s.x, s.y);
            break;
        case TickStep::Rest:
            break;
        case TickStep::PaintElsewhere:
            x.Fill(0, 0, 40, 40, Paint);
            break;
        case TickStep::PaintUnder:
            x.Fill(s.x - 3, s.y - 2, 4, 3, Paint);
            break;
        }
        painted = painted || s.action == TickStep::PaintUnder;
        d.Sync();
        const std::uint64_t before = d.RoundTrips();
        const Tick t = RunTick(d);
        EXPECT_EQ(t.pointer.x, s.x);
        EXPECT_EQ(t.pixel, painted ? Paint : AsColorRef(Pattern(s.x, s.y)));
        EXPECT_EQ(d.RoundTrips() - before, d.TracksChanges() ? s.waitsTracked : s.waitsUntracked);
        const std::uint64_t snapshot = d.Snapshot(s.x - 9, s.y - 6, 19, 13);
        if (d.TracksChanges()) {
            EXPECT_NE(snapshot, 0u);
            EXPECT_EQ(snapshot == lastSnapshot, s.sameSnapshot);
        } else {
            EXPECT_EQ(snapshot, 0u);
        }
        lastSnapshot = snapshot;
    }
}

// Another client's warp makes no raw motion. Where changes are tracked, a tick
// goes either by what the tick before learnt, asking for the next, or by the
// answer to what the tick before asked: after a tick that learnt the position
// the warp shows a tick late, after one that asked, two ticks late (the answer
// on its way is from before the warp). Untracked, the next tick shows it.
void RunWarpByAnotherClient(XClient& x, X11Screen& d) {
    struct Phase {
        int ticksBefore; // after the user's move, whose tick learns the position
        int lateTracked;
    };
    for (const Phase phase : {Phase{1, 1}, Phase{2, 2}}) {
        SCOPED_TRACE(phase.ticksBefore);
        UserMoves(x, d, 300, 300);
        for (int i = 0; i < phase.ticksBefore; ++i) {
            d.Sync();
            RunTick(d);
        }
        OtherClientWarps(x, d, 310, 305);
        const int late = d.TracksChanges() ? phase.lateTracked : 0;
        for (int i = 0; i < late; ++i) {
            d.Sync();
            EXPECT_EQ(RunTick(d).pointer.x, 300) << "tick " << i + 1 << " after the warp";
        }
        d.Sync();
        const Tick shown = RunTick(d);
        EXPECT_EQ(shown.pointer.x, 310);
        EXPECT_EQ(shown.pointer.y, 305);
        EXPECT_EQ(shown.pixel, AsColorRef(Pattern(310, 305)));
        EXPECT_EQ(shown.area[0], Pattern(310 - 9, 305 - 6));
    }
}

TEST_F(X11ScreenTest, TicksWaitOnlyForWhatChanged) {
    ASSERT_TRUE(d->TracksChanges()) << "Xvfb has DAMAGE and XInput 2";
    RunTickSteps(x, *d);
}

TEST_F(X11ScreenTest, AWarpByAnotherClientIsShownWithinThreeTicks) {
    RunWarpByAnotherClient(x, *d);
}

// Without DAMAGE and XInput 2, every tick asks the server.
class X11ScreenUntracked : public X11ScreenTest {
  protected:
    void SetUp() override {
        options.trackChanges = false;
        X11ScreenTest::SetUp();
    }
};

TEST_F(X11ScreenUntracked, EveryTickAsksAndSnapshotsAreUnknown) {
    ASSERT_FALSE(d->TracksChanges());
    RunTickSteps(x, *d);
}

TEST_F(X11ScreenUntracked, AWarpByAnotherClientIsShownByTheNextTick) {
    RunWarpByAnotherClient(x, *d);
}

// A rootless server (Xwayland) refuses to read its root: the pixels are the
// windows' own, read from the top-level window under the pointer. Played here on
// Xvfb, whose root the screen is told to treat as unreadable.
class X11ScreenRootless : public X11ScreenTest {
  protected:
    void SetUp() override {
        options.rootReadsRefused = true;
        X11ScreenTest::SetUp();
        ASSERT_TRUE(d->Rootless());
        KeepReady(*d);
    }
    // The magnifier's cells around the pointer: colour inside the rectangle, black outside.
    static void ExpectArea(const Tick& t, int left, int top, int w, int h, std::uint32_t colour) {
        for (int row = 0; row < SourceHeight; ++row)
            for (int col = 0; col < SourceWidth; ++col) {
                const int rx = t.pointer.x - SourceOffsetX + col, ry = t.pointer.y - SourceOffsetY + row;
                const bool in = rx >= left && ry >= top && rx < left + w && ry < top + h;
                ASSERT_EQ(t.area[static_cast<size_t>(row * SourceWidth + col)], in ? colour : 0u)
                    << "cell " << col << "," << row << " at " << rx << "," << ry;
            }
    }
};

TEST_F(X11ScreenRootless, TheWindowUnderThePointerIsReadAndNothingElse) {
    const xcb_window_t window = x.MakeWindow(200, 100, 300, 200, 0x2E8B57u);
    // Inside the window, then with the magnifier's area across its corner.
    for (const POINT p : {POINT{350, 200}, POINT{203, 102}}) {
        UserMoves(x, *d, p.x, p.y);
        const Tick t = RunTick(*d);
        ASSERT_EQ(t.pointer.x, p.x);
        EXPECT_EQ(t.pixel, AsColorRef(0x2E8B57u));
        ExpectArea(t, 200, 100, 300, 200, 0x2E8B57u);
    }
    // Only a read that the window covers says it was read.
    std::uint32_t pixels[19 * 13];
    EXPECT_TRUE(d->ReadRect(205, 105, 19, 13, pixels, 19));
    EXPECT_FALSE(d->ReadRect(190, 95, 19, 13, pixels, 19));

    // Over the bare root nothing can be read, and the ticks ask for no pixels.
    UserMoves(x, *d, 800, 700);
    Tick t = RunTick(*d);
    EXPECT_EQ(t.pixel, CLR_INVALID);
    ExpectArea(t, 0, 0, 0, 0, 0);
    // Nor is the magnifier drawn anew: its black source keeps its snapshot.
    const std::uint64_t snapshot = d->Snapshot(800 - 9, 700 - 6, 19, 13);
    EXPECT_NE(snapshot, 0u);
    const std::uint64_t before = d->RoundTrips();
    for (int i = 0; i < 10; ++i) {
        t = RunTick(*d);
        EXPECT_EQ(d->Snapshot(t.pointer.x - 9, t.pointer.y - 6, 19, 13), snapshot);
    }
    EXPECT_EQ(d->RoundTrips(), before);
    x.DestroyWindow(window);
}

TEST_F(X11ScreenRootless, WindowsThatCannotBeReadCostNothingAfterTheFirstRefusal) {
    const xcb_window_t window = x.MakeWindow(600, 500, 200, 200, std::nullopt);
    UserMoves(x, *d, 700, 600);
    EXPECT_EQ(RunTick(*d).pixel, CLR_INVALID);
    const std::uint64_t before = d->RoundTrips();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(RunTick(*d).pixel, CLR_INVALID);
    EXPECT_EQ(d->RoundTrips(), before);
    x.DestroyWindow(window);
}

// The pixels are read afresh each tick: the root's damage says nothing of them.
TEST_F(X11ScreenRootless, TheWindowsChangesAndMovesShowAtTheNextTick) {
    const xcb_window_t window = x.MakeWindow(200, 100, 300, 200, 0x2E8B57u);
    UserMoves(x, *d, 350, 200);
    RunTick(*d);
    x.Recolour(window, 0x8B2E57u);
    d->Sync();
    Tick t = RunTick(*d);
    EXPECT_EQ(t.pixel, AsColorRef(0x8B2E57u));
    ExpectArea(t, 200, 100, 300, 200, 0x8B2E57u);

    // Moved so that the pointer is near its corner: the read follows the window.
    x.MoveWindow(window, 345, 196);
    d->Sync();
    t = RunTick(*d);
    ASSERT_EQ(t.pointer.x, 350);
    EXPECT_EQ(t.pixel, AsColorRef(0x8B2E57u));
    ExpectArea(t, 345, 196, 300, 200, 0x8B2E57u);

    // Moved away from under the pointer.
    x.MoveWindow(window, 600, 400);
    d->Sync();
    EXPECT_EQ(RunTick(*d).pixel, CLR_INVALID);
    x.DestroyWindow(window);
}

TEST_F(X11ScreenTest, NothingReadInOneTickIsServedInTheNext) {
    KeepReady(*d);
    UserMoves(x, *d, 700, 700);
    RunTick(*d);
    RunTick(*d); // now with a prefetch in flight
    x.PaintRoot(Inverted);
    d->Sync();
    const Tick t = RunTick(*d);
    EXPECT_EQ(t.pixel, AsColorRef(Inverted(700, 700)));
    EXPECT_EQ(t.area[0], Inverted(700 - 9, 700 - 6));
    ExpectRead(*d, x, POINT{0, 0}, 690, 690, 40, 30, Inverted);
}

TEST_F(X11ScreenTest, ReadsElsewhereThanThePointerAreExactToo) {
    KeepReady(*d);
    UserMoves(x, *d, 100, 100);
    POINT p{};
    ASSERT_TRUE(d->CursorPos(p));
    // Not near the pointer, and one overlapping the prefetched area only in part.
    EXPECT_EQ(GetPixel(ScreenDCOf(*d), 1000, 50), AsColorRef(Pattern(1000, 50)));
    ExpectRead(*d, x, POINT{0, 0}, 95, 95, 60, 20);
    ExpectRead(*d, x, POINT{0, 0}, 91, 94, 19, 13);
}

// A 1x1 read brings the area kept ready around its pixel, so that reading that
// area next needs no round trip; with nothing kept ready, or an area that leaves
// the pixel out, it brings the pixel alone and each neighbour costs one more. The
// reads are far from the pointer, so nothing was prefetched for them.
TEST_F(X11ScreenTest, ASinglePixelReadBringsTheAreaKeptReadyAroundIt) {
    struct Case {
        const char* what;
        std::optional<KeptArea> kept; // KeepReady is called only once one is given
        POINT pixel;
        std::uint64_t waitsAfter; // for its four neighbours and then the area around it
    };
    const Case cases[] = {
        {"nothing kept ready", std::nullopt, {600, 400}, 5},
        {"the magnifier's area", MagnifierArea, {800, 500}, 0},
        {"an area beside the pixel", KeptArea{1, 0, 4, 1}, {1000, 600}, 5},
    };
    UserMoves(x, *d, 100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kept)
            KeepReady(*d, *c.kept);
        POINT ignored{};
        ASSERT_TRUE(d->CursorPos(ignored));
        const std::uint64_t before = d->RoundTrips();
        const LONG px = c.pixel.x, py = c.pixel.y;
        EXPECT_EQ(GetPixel(ScreenDCOf(*d), px, py), AsColorRef(Pattern(px, py)));
        EXPECT_EQ(d->RoundTrips() - before, 1u);
        for (const POINT n : {POINT{px - 1, py}, POINT{px + 1, py}, POINT{px, py - 1}, POINT{px, py + 1}})
            EXPECT_EQ(GetPixel(ScreenDCOf(*d), n.x, n.y), AsColorRef(Pattern(n.x, n.y)));
        ExpectRead(*d, x, POINT{0, 0}, px + MagnifierArea.left, py + MagnifierArea.top, MagnifierArea.width,
                   MagnifierArea.height);
        EXPECT_EQ(d->RoundTrips() - before - 1, c.waitsAfter);
    }
}

TEST_F(X11ScreenTest, DpiComesFromXftDpiAndFollowsChanges) {
    EXPECT_EQ(d->Dpi(), 96); // no resource database on a bare server
    x.SetResources("Xft.antialias:\t1\nXft.dpi:\t144\n");
    d.reset();
    std::string error;
    d = X11Screen::Open(nullptr, error);
    ASSERT_NE(d, nullptr) << error;
    EXPECT_EQ(d->Dpi(), 144);
    EXPECT_EQ(GetDeviceCaps(ScreenDCOf(*d), LOGPIXELSX), 144);

    x.SetResources("Xft.dpi:\t120\n");
    POINT p{};
    ASSERT_TRUE(d->CursorPos(p));
    ASSERT_TRUE(d->CursorPos(p));
    EXPECT_EQ(d->Dpi(), 120);

    x.DeleteResources();
    ASSERT_TRUE(d->CursorPos(p));
    ASSERT_TRUE(d->CursorPos(p));
    EXPECT_EQ(d->Dpi(), 96);
}

TEST(X11ScreenOpen, FailsWithTheDisplayNamedWhenThereIsNoServer) {
    // A display number with no socket, so nothing can answer.
    int n = 4000;
    while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0)
        ++n;
    const std::string name = ":" + std::to_string(n);
    std::string error;
    EXPECT_EQ(X11Screen::Open(name.c_str(), error), nullptr);
    EXPECT_NE(error.find("cannot open display '" + name + "'"), std::string::npos) << error;
}

// A server of the test's own, so that it can be killed under a connected desktop.
struct PrivateServer : testsupport::PrivateXvfb {
    PrivateServer() : PrivateXvfb("64x64x24") {}
};

TEST(X11ScreenConnection, ServerGoingAwayFailsEveryCallWithoutCrashing) {
    PrivateServer server;
    ASSERT_FALSE(server.Display().empty()) << "could not start Xvfb";
    std::string error;
    auto d = X11Screen::Open(server.Display().c_str(), error);
    ASSERT_NE(d, nullptr) << error;
    KeepReady(*d);
    POINT p{};
    ASSERT_TRUE(d->CursorPos(p)); // with a prefetch in flight from here on
    ASSERT_TRUE(d->CursorPos(p));
    EXPECT_FALSE(d->ConnectionLost());

    server.Kill();
    EXPECT_FALSE(d->MoveCursor(5, 5));
    EXPECT_TRUE(d->ConnectionLost());
    EXPECT_FALSE(d->CursorPos(p));
    EXPECT_TRUE(d->ConnectionLost());
    std::uint32_t px[4] = {1, 2, 3, 4};
    EXPECT_FALSE(d->ReadRect(0, 0, 2, 2, px, 2));
    EXPECT_EQ(px[0] | px[1] | px[2] | px[3], 0u);
    EXPECT_EQ(GetPixel(ScreenDCOf(*d), 1, 1), CLR_INVALID);
    EXPECT_FALSE(d->MoveCursor(1, 1));
}

// Two monitors side by side, the primary on the right at +1920: the left one lies
// at negative x, as on Windows.
class X11Monitors : public ::testing::Test {
  protected:
    static constexpr POINT Primary{1920, 0};

    void SetUp() override {
        ASSERT_TRUE(x.Ok()) << "no X server: run this under tools/xvfb-run-test.sh";
        ASSERT_EQ(x.width, 3200) << "this suite expects a 3200x1080x24 screen";
        x.PaintRoot(Pattern);
    }
    void TearDown() override {
        std::system("xrandr --delmonitor RIGHT >/dev/null 2>&1; xrandr --delmonitor LEFT >/dev/null 2>&1");
        EXPECT_EQ(x.Errors(), 0);
    }
    static void MakeMonitors() {
        // The asterisk marks the monitor primary: with no real outputs (Xvfb has one
        // fake "screen" output) that is the way to get a primary monitor off (0, 0).
        ASSERT_EQ(std::system("xrandr --setmonitor LEFT 1920/508x1080/286+0+0 none"), 0);
        ASSERT_EQ(std::system("xrandr --setmonitor '*RIGHT' 1280/338x1024/270+1920+0 none"), 0);
    }
    XClient x;
};

TEST_F(X11Monitors, LayoutChangesAreFollowedAndCoordinatesAreRelativeToThePrimary) {
    std::string error;
    auto d = X11Screen::Open(nullptr, error);
    ASSERT_NE(d, nullptr) << error;
    EXPECT_EQ(d->PrimaryOrigin().x, 0);

    MakeMonitors();
    UserMoves(x, *d, 100, 500); // on the left monitor
    POINT p{};
    ASSERT_TRUE(d->CursorPos(p));
    EXPECT_EQ(d->PrimaryOrigin().x, Primary.x);
    EXPECT_EQ(p.x, 100 - 1920);
    EXPECT_EQ(p.y, 500);

    // The layout is read again only when it changes.
    const std::uint64_t before = d->RoundTrips();
    ASSERT_TRUE(d->CursorPos(p));
    EXPECT_EQ(d->RoundTrips() - before, d->TracksChanges() ? 0u : 1u);

    desktop::SetScreen(d.get());
    ASSERT_TRUE(desktop::SetCursorPos(0, 0));
    ASSERT_TRUE(desktop::GetCursorPos(&p));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(x.Pointer().x, 1920);
    EXPECT_EQ(x.Pointer().y, 0);
    ASSERT_TRUE(desktop::SetCursorPos(-5000, 0)); // beyond the left monitor: its left edge
    EXPECT_EQ(x.Pointer().x, 0);
    desktop::SetScreen(nullptr);

    // Screen coordinates for reads too, negative ones included.
    ASSERT_TRUE(d->CursorPos(p));
    EXPECT_EQ(GetPixel(ScreenDCOf(*d), -1920, 0), AsColorRef(Pattern(0, 0)));
    EXPECT_EQ(GetPixel(ScreenDCOf(*d), 0, 0), AsColorRef(Pattern(1920, 0)));
    EXPECT_EQ(GetPixel(ScreenDCOf(*d), -1921, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(ScreenDCOf(*d), 1279, 0), AsColorRef(Pattern(3199, 0)));
    EXPECT_EQ(GetPixel(ScreenDCOf(*d), 1280, 0), CLR_INVALID);
    ExpectRead(*d, x, Primary, -1925, -3, 19, 13);
    ExpectRead(*d, x, Primary, 1270, 1075, 19, 13);
    ExpectRead(*d, x, Primary, -10, 500, 19, 13);

    // No primary left: the root's corner is the origin again.
    ASSERT_EQ(std::system("xrandr --delmonitor RIGHT"), 0);
    ASSERT_TRUE(d->CursorPos(p));
    EXPECT_EQ(d->PrimaryOrigin().x, 0);
    EXPECT_EQ(d->XErrors(), 0u);
}

TEST_F(X11Monitors, APrimaryThatExistsAtOpenIsUsedAtOnce) {
    MakeMonitors();
    std::string error;
    auto d = X11Screen::Open(nullptr, error);
    ASSERT_NE(d, nullptr) << error;
    EXPECT_EQ(d->PrimaryOrigin().x, Primary.x);
    EXPECT_EQ(d->PrimaryOrigin().y, Primary.y);
    KeepReady(*d); // GetPixel brings the area around it, clipped at the root's corner
    UserMoves(x, *d, 3199, 1079);
    const Tick t = RunTick(*d);
    EXPECT_EQ(t.pointer.x, 3199 - 1920);
    EXPECT_EQ(t.pixel, AsColorRef(Pattern(3199, 1079)));
    EXPECT_EQ(t.area[6 * 19 + 9], Pattern(3199, 1079));
    EXPECT_EQ(t.area[6 * 19 + 10], 0u); // right of the root
    EXPECT_EQ(t.area[7 * 19 + 9], 0u);  // below it
    EXPECT_EQ(d->XErrors(), 0u);
}

// Paints the root background in cells of raw pixel values of the root's own
// format, cellWidth pixels wide and the screen's height tall.
void PaintRawCells(xcb_connection_t* c, const XClient& x, const std::vector<std::uint32_t>& raw,
                   int cellWidth) {
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, x.depth, pixmap, x.root, static_cast<std::uint16_t>(x.width),
                      static_cast<std::uint16_t>(x.height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    for (size_t i = 0; i < raw.size(); ++i) {
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &raw[i]);
        const xcb_rectangle_t cell{static_cast<std::int16_t>(static_cast<int>(i) * cellWidth), 0,
                                   static_cast<std::uint16_t>(cellWidth),
                                   static_cast<std::uint16_t>(x.height)};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &cell);
    }
    xcb_change_window_attributes(c, x.root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, x.root, 0, 0, 0, 0);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

struct DepthCell {
    std::uint32_t raw;  // the pixel as the server stores it
    std::uint32_t want; // 0x00RRGGBB as the sampler must see it
};

// 5-6-5 and 10-10-10 screens: full scale is 255 (31, 63 and 1023 alike), the
// middle of a channel its nearest 8-bit value, and GetPixel under the pointer
// agrees with the magnifier's cell.
TEST(X11OtherDepths, ChannelsAreScaledToEightBitsAlike) {
    XClient x;
    ASSERT_TRUE(x.Ok()) << "no X server: run this under tools/xvfb-run-test.sh";
    std::vector<DepthCell> cells;
    if (x.depth == 16)
        cells = {{0xFFFF, 0xFFFFFF}, {0xF800, 0xFF0000}, {0x07E0, 0x00FF00}, {0x001F, 0x0000FF},
                 {0x8410, 0x848284}, {0x0000, 0x000000}, {0x0841, 0x080808}};
    else if (x.depth == 30)
        cells = {{0x3FFFFFFF, 0xFFFFFF}, {0x3FF00000, 0xFF0000}, {0x000FFC00, 0x00FF00},
                 {0x000003FF, 0x0000FF}, {0x20080200, 0x808080}, {0x00000000, 0x000000},
                 {0x00100401, 0x000000}};
    else
        FAIL() << "this suite expects a screen of depth 16 or 30, not " << int{x.depth};
    constexpr int Cell = 40;
    ASSERT_LE(static_cast<int>(cells.size()) * Cell, x.width);
    xcb_connection_t* painter = xcb_connect(nullptr, nullptr);
    PaintRawCells(
        painter, x,
        [&] {
            std::vector<std::uint32_t> raw;
            for (const DepthCell& cell : cells)
                raw.push_back(cell.raw);
            return raw;
        }(),
        Cell);
    xcb_disconnect(painter);

    std::string error;
    auto d = X11Screen::Open(nullptr, error);
    ASSERT_NE(d, nullptr) << error;
    EXPECT_EQ(d->Warning(), "");
    for (size_t i = 0; i < cells.size(); ++i) {
        UserMoves(x, *d, static_cast<int>(i) * Cell + Cell / 2, 100);
        const Tick t = RunTick(*d);
        EXPECT_EQ(t.pixel, AsColorRef(cells[i].want)) << "cell " << i << std::hex << ", raw " << cells[i].raw;
        EXPECT_EQ(t.area[6 * 19 + 9], cells[i].want) << "cell " << i << std::hex << ", raw " << cells[i].raw;
    }
    EXPECT_EQ(d->XErrors(), 0u);
}

// A screen with a colour map cannot be decoded: said once, then black in the
// magnifier and in the readouts alike, and the pointer still works.
TEST(X11PseudoColour, ReadsBlackAgreeingAndSaysWhy) {
    XClient x;
    ASSERT_TRUE(x.Ok()) << "no X server: run this under tools/xvfb-run-test.sh";
    ASSERT_EQ(x.depth, 8) << "this suite expects a screen of depth 8";
    std::string error;
    auto d = X11Screen::Open(nullptr, error);
    ASSERT_NE(d, nullptr) << error;
    EXPECT_NE(d->Warning().find("PseudoColor"), std::string::npos) << d->Warning();
    UserMoves(x, *d, 10, 10);
    const Tick t = RunTick(*d);
    EXPECT_EQ(t.pointer.x, 10);
    EXPECT_EQ(t.pixel, RGB(0, 0, 0));
    EXPECT_TRUE(std::all_of(t.area.begin(), t.area.end(), [](std::uint32_t v) { return v == 0; }));
    EXPECT_EQ(d->XErrors(), 0u);
}

} // namespace
