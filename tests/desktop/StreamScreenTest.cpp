// The screen seen through screen-cast streams, over a fake session: where the
// monitors land on the screen, the pointer both ways, and the pixels of frames in
// every layout a stream may bring.
#include "desktop/StreamScreen.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

using desktop::LogicalPoint;
using desktop::StreamCursor;
using desktop::StreamScreen;
using desktop::StreamFrame;
using desktop::StreamMonitor;
using desktop::StreamPixelLayout;

// A session whose monitors, frames and cursor reports the test sets; what the
// screen takes in shows only after its next Update, as with a real session.
class FakeSession final : public desktop::StreamSource {
  public:
    struct Move {
        std::size_t monitor;
        double x, y;
    };

    std::vector<StreamMonitor> monitors;
    std::vector<std::optional<StreamFrame>> frames;
    std::optional<StreamCursor> cursor;
    std::vector<Move> moves;
    bool ended = false;

    bool Update() override {
        shownFrames_ = frames;
        shownCursor_ = cursor;
        return !ended;
    }
    std::span<const StreamMonitor> Monitors() const override { return monitors; }
    const StreamFrame* Frame(std::size_t monitor) const override {
        return monitor < shownFrames_.size() && shownFrames_[monitor] ? &*shownFrames_[monitor] : nullptr;
    }
    std::optional<StreamCursor> Cursor() const override { return shownCursor_; }
    // Reads must hold the frames: a real source's buffers can go at any moment.
    void BeginRead() override {
        ++reading;
        ++readsBegun;
    }
    void EndRead() override { --reading; }
    int reading = 0;
    int readsBegun = 0;

    bool MovePointer(std::size_t monitor, double x, double y) override {
        moves.push_back({monitor, x, y});
        return !ended;
    }

    void Report(std::size_t monitor, int x, int y) { cursor = StreamCursor{monitor, x, y, ++reports_}; }

  private:
    std::vector<std::optional<StreamFrame>> shownFrames_;
    std::optional<StreamCursor> shownCursor_;
    std::uint64_t reports_ = 0;
};

// A buffer of 32-bit pixels in the given byte order, each pixel's red, green and
// blue made from its place, so that any misplaced read shows.
struct Picture {
    Picture(int w, int h, StreamPixelLayout layout, int padding = 0) : width(w), height(h), order(layout) {
        stride = (w + padding) * 4;
        bytes.assign(static_cast<std::size_t>(stride) * h, 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t rgb = Expected(x, y);
                std::uint8_t* p = &bytes[static_cast<std::size_t>(y * stride + x * 4)];
                const auto r = static_cast<std::uint8_t>(rgb >> 16);
                const auto g = static_cast<std::uint8_t>(rgb >> 8);
                const auto b = static_cast<std::uint8_t>(rgb);
                const bool bgr = layout == StreamPixelLayout::BGRx || layout == StreamPixelLayout::BGRA;
                p[0] = bgr ? b : r;
                p[1] = g;
                p[2] = bgr ? r : b;
                p[3] = 0x55; // neither padding nor alpha may reach the pixel
            }
    }
    static std::uint32_t Expected(int x, int y) {
        return 0x100000u * (x % 16) + 0x1000u * (y % 16) + 0x40u + x % 7;
    }

    StreamFrame Frame(std::uint64_t sequence) const {
        StreamFrame f;
        f.data = bytes.data();
        f.stride = stride;
        f.width = width;
        f.height = height;
        f.layout = order;
        f.sequence = sequence;
        return f;
    }

    int width, height;
    StreamPixelLayout order;
    std::ptrdiff_t stride;
    std::vector<std::uint8_t> bytes;
};

struct Fixture {
    explicit Fixture(std::vector<StreamMonitor> monitors, LogicalPoint primaryCorner = {}) {
        auto owned = std::make_unique<FakeSession>();
        session = owned.get();
        session->monitors = std::move(monitors);
        session->frames.resize(session->monitors.size());
        screen = std::make_unique<StreamScreen>(std::move(owned), primaryCorner);
    }
    // A tick's start, which takes in what the session brought.
    void Tick() {
        POINT p;
        (void)screen->CursorPos(p);
    }
    POINT Pointer() {
        POINT p{-999, -999};
        EXPECT_TRUE(screen->CursorPos(p));
        return p;
    }
    FakeSession* session;
    std::unique_ptr<StreamScreen> screen;
};

// Primary on the right at logical (1920, 0), a second monitor left of it; the
// sampler counts from the primary's corner, so the second one is at negative x.
const std::vector<StreamMonitor> TwoMonitors{{1920, 0, 1024, 768}, {0, 0, 1920, 1080}};
constexpr LogicalPoint RightIsPrimary{1920, 0};

TEST(StreamScreenTest, MonitorsAreCountedFromThePrimaryCornerAndScaledByTheirPictures) {
    struct Case {
        const char* name;
        std::vector<StreamMonitor> monitors;
        LogicalPoint primaryCorner;
        std::vector<SIZE> pictures; // {0, 0}: no frame yet
        std::vector<RECT> screens;
    };
    const Case cases[] = {
        {"one monitor, no frame yet", {{0, 0, 1024, 768}}, {}, {{0, 0}}, {{0, 0, 1024, 768}}},
        {"primary right of the other",
         TwoMonitors,
         RightIsPrimary,
         {{1024, 768}, {1920, 1080}},
         {{0, 0, 1024, 768}, {-1920, 0, 0, 1080}}},
        // The desktop names no primary: the logical origin stands in.
        {"no primary named",
         {{0, 1080, 800, 600}, {0, 0, 1920, 1080}},
         {},
         {{800, 600}, {1920, 1080}},
         {{0, 1080, 800, 1680}, {0, 0, 1920, 1080}}},
        // The user shared only the monitor left of the primary.
        {"primary not shared", {{0, 0, 1920, 1080}}, RightIsPrimary, {{1920, 1080}}, {{-1920, 0, 0, 1080}}},
        // A picture twice the logical size: everything is placed at twice the scale.
        {"both scaled by 2",
         {{0, 0, 960, 540}, {960, 0, 960, 540}},
         {},
         {{1920, 1080}, {1920, 1080}},
         {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}}},
        // Mixed scales leave a gap beside the monitor scaled less, never an overlap.
        {"mixed scales",
         {{0, 0, 960, 540}, {960, 0, 1280, 1024}},
         {},
         {{1920, 1080}, {1280, 1024}},
         {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}},
        // At 13/6 the corners are -422.5 + 1/2 and -409.5 + 1/2 rounded down:
        // exactly the first monitor's 13 pixels apart, as in exact arithmetic.
        {"fractional scale, side by side",
         {{-195, 0, 6, 6}, {-189, 0, 6, 6}},
         {},
         {{13, 13}, {6, 6}},
         {{-422, 0, -409, 13}, {-409, 0, -403, 6}}},
        // A monitor reaching past 2^31 - 1 is cut there.
        {"past the 32-bit screen",
         {{0, 0, 1024, 768}, {2136558608, 0, 168099840, 768}},
         {},
         {{1024, 768}, {168099840, 768}},
         {{0, 0, 1024, 768}, {2136558608, 0, 2147483647, 768}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop::StreamLayout layout;
        layout.Arrange(c.monitors, c.pictures, c.primaryCorner);
        ASSERT_EQ(layout.Monitors().size(), c.screens.size());
        for (std::size_t i = 0; i < c.screens.size(); ++i) {
            const RECT& got = layout.Monitors()[i].screen;
            const RECT& want = c.screens[i];
            EXPECT_EQ((std::array{got.left, got.top, got.right, got.bottom}),
                      (std::array{want.left, want.top, want.right, want.bottom}))
                << "monitor " << i;
        }
    }
}

TEST(StreamScreenTest, PointerReportsAndMovesGoBetweenScreenAndMonitorCoordinates) {
    // The primary is scaled by 2, the second monitor not.
    Fixture f({{1920, 0, 512, 384}, {0, 0, 1920, 1080}}, {1920, 0});
    Picture scaled(1024, 768, StreamPixelLayout::BGRx);
    Picture plain(1920, 1080, StreamPixelLayout::BGRx);
    f.session->frames = {scaled.Frame(1), plain.Frame(2)};
    f.session->Report(1, 5, 7);
    // Monitor 1 sits at 1920 logical units left of the primary, at scale 2.
    EXPECT_EQ(f.Pointer().x, -3840 + 5);
    EXPECT_EQ(f.Pointer().y, 7);

    struct Case {
        const char* name;
        int x, y;
        std::size_t monitor;
        double logicalX, logicalY;
        POINT shown;
    };
    const Case cases[] = {
        {"on the scaled primary", 101, 51, 0, 50.5, 25.5, {101, 51}},
        {"on the other monitor", -3840 + 10, 20, 1, 10, 20, {-3840 + 10, 20}},
        // The pointer stops at the nearest edge, as it does on any desktop.
        {"far off to the bottom right", 1 << 30, 1 << 30, 0, 511.5, 383.5, {1023, 767}},
        {"in the gap, nearer the primary", -500, 10, 0, 0, 5, {0, 10}},
        {"in the gap, nearer the other monitor", -1500, 10, 1, 1919, 10, {-3840 + 1919, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.session->moves.clear();
        ASSERT_TRUE(f.screen->MoveCursor(c.x, c.y));
        ASSERT_EQ(f.session->moves.size(), 1u);
        EXPECT_EQ(f.session->moves[0].monitor, c.monitor);
        EXPECT_DOUBLE_EQ(f.session->moves[0].x, c.logicalX);
        EXPECT_DOUBLE_EQ(f.session->moves[0].y, c.logicalY);
        // Until the compositor reports where the pointer went, it is where it was sent.
        const POINT shown = f.Pointer();
        EXPECT_EQ((std::array{shown.x, shown.y}), (std::array{c.shown.x, c.shown.y}));
    }
    // A report made after the move wins, wherever the compositor put the pointer.
    f.session->Report(0, 3, 4);
    EXPECT_EQ((std::array{f.Pointer().x, f.Pointer().y}), (std::array<LONG, 2>{3, 4}));
}

TEST(StreamScreenTest, PixelsComeFromTheMonitorsFramesInEveryLayoutStrideAndCrop) {
    for (const StreamPixelLayout layout : {StreamPixelLayout::BGRx, StreamPixelLayout::BGRA,
                                           StreamPixelLayout::RGBx, StreamPixelLayout::RGBA}) {
        SCOPED_TRACE(static_cast<int>(layout));
        Fixture f({{0, 0, 64, 48}});
        // A padded buffer whose shown part starts at (8, 4).
        Picture picture(80, 60, layout, 3);
        StreamFrame frame = picture.Frame(1);
        frame.cropX = 8;
        frame.cropY = 4;
        frame.cropWidth = 64;
        frame.cropHeight = 48;
        f.session->frames = {frame};
        f.Tick();
        EXPECT_EQ(f.screen->Width(), 64);
        EXPECT_EQ(f.screen->Height(), 48);
        std::array<std::uint32_t, 19 * 13> area{};
        ASSERT_TRUE(f.screen->ReadRect(20, 10, 19, 13, area.data(), 19));
        EXPECT_EQ(f.session->readsBegun, 1);
        EXPECT_EQ(f.session->reading, 0);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 19; ++x)
                ASSERT_EQ(area[y * 19 + x], Picture::Expected(8 + 20 + x, 4 + 10 + y)) << x << "," << y;
    }
}

// The crop comes from the compositor as it likes: the shown part is what of it
// lies in the buffer, also when its far edge is past the largest int.
TEST(StreamFrameTest, TheShownPartIsTheCropClippedToTheBuffer) {
    constexpr int Max = std::numeric_limits<int>::max();
    struct Case {
        int x, y, width, height;
        StreamFrame::Area shown;
    };
    const Case cases[] = {
        {8, 4, 40, 30, {8, 4, 40, 30}},
        {0, 0, 0, 30, {0, 0, 80, 60}},          // empty: none
        {-10, -5, 20, 10, {0, 0, 10, 5}},
        {70, 50, 40, 30, {70, 50, 10, 10}},
        {Max, Max, Max, Max, {80, 60, 0, 0}},
        {40, 30, Max, Max, {40, 30, 40, 30}},
        {-Max, -Max, Max, Max, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        StreamFrame frame;
        frame.width = 80;
        frame.height = 60;
        frame.cropX = c.x;
        frame.cropY = c.y;
        frame.cropWidth = c.width;
        frame.cropHeight = c.height;
        const StreamFrame::Area shown = frame.Shown();
        EXPECT_EQ((std::array{shown.x, shown.y, shown.width, shown.height}),
                  (std::array{c.shown.x, c.shown.y, c.shown.width, c.shown.height}))
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
    }
}

TEST(StreamScreenTest, WhatNoFrameShowsIsBlackAndSaidToBeUnread) {
    Fixture f(TwoMonitors, RightIsPrimary);
    Picture primary(1024, 768, StreamPixelLayout::BGRx);
    f.session->frames = {primary.Frame(1), std::nullopt};
    f.session->Report(0, 0, 0);
    f.Pointer();
    std::array<std::uint32_t, 4> row{};
    // Two pixels of the monitor without a frame yet, then two of the primary.
    EXPECT_FALSE(f.screen->ReadRect(-2, 5, 4, 1, row.data(), 4));
    EXPECT_EQ(row, (std::array{0u, 0u, Picture::Expected(0, 5), Picture::Expected(1, 5)}));
    // Below the primary, off every monitor.
    EXPECT_FALSE(f.screen->ReadRect(10, 800, 1, 1, row.data(), 1));
    EXPECT_EQ(row[0], 0u);
    EXPECT_EQ(f.screen->Snapshot(-20, 0, 19, 13), 0u);
}

TEST(StreamScreenTest, SnapshotsNameAMonitorsFrameAndChangeWithIt) {
    Fixture f(TwoMonitors, RightIsPrimary);
    Picture left(1920, 1080, StreamPixelLayout::BGRx);
    Picture primary(1024, 768, StreamPixelLayout::BGRx);
    f.session->frames = {primary.Frame(10), left.Frame(11)};
    f.Tick();
    const std::uint64_t first = f.screen->Snapshot(100, 100, 19, 13);
    EXPECT_NE(first, 0u);
    f.Tick();
    EXPECT_EQ(f.screen->Snapshot(100, 100, 19, 13), first) << "no new frame";
    // Partly off the screen is still one monitor's frame.
    EXPECT_NE(f.screen->Snapshot(1015, -5, 19, 13), 0u);
    EXPECT_EQ(f.screen->Snapshot(-9, 100, 19, 13), 0u) << "across two monitors";

    f.session->frames[0] = primary.Frame(12);
    f.Tick();
    const std::uint64_t second = f.screen->Snapshot(100, 100, 19, 13);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first) << "a new frame";
    // The same frame number in a bigger picture names other pixels. The primary's
    // picture is now 4/3 of its logical height, which places the other monitor at
    // -1920 * 4/3.
    Picture bigger(1280, 1024, StreamPixelLayout::BGRx);
    f.session->frames[0] = bigger.Frame(12);
    f.Tick();
    EXPECT_EQ(f.screen->Width(), 2560 + 1280);
    EXPECT_NE(f.screen->Snapshot(100, 100, 19, 13), second);
}

TEST(StreamScreenTest, MonitorsAtBothEndsOfTheScreenGiveTheLargestSize) {
    // 2^32 - 1 pixels from the left end to the right one: more than an int holds.
    Fixture f({{INT_MIN, INT_MIN, 1024, 768}, {INT_MAX - 1023, INT_MAX - 767, 1024, 768}});
    f.Tick();
    EXPECT_EQ(f.screen->Width(), INT_MAX);
    EXPECT_EQ(f.screen->Height(), INT_MAX);
}

TEST(StreamScreenTest, AnEndedSessionFailsEveryCall) {
    Fixture f(TwoMonitors, RightIsPrimary);
    Picture primary(1024, 768, StreamPixelLayout::BGRx);
    f.session->frames = {primary.Frame(1), std::nullopt};
    f.session->Report(0, 1, 1);
    f.Pointer();
    f.session->ended = true;
    POINT p{};
    EXPECT_FALSE(f.screen->CursorPos(p));
    EXPECT_TRUE(f.screen->SessionEnded());
    EXPECT_FALSE(f.screen->MoveCursor(5, 5));
    std::uint32_t pixel = 1;
    EXPECT_FALSE(f.screen->ReadRect(1, 1, 1, 1, &pixel, 1));
    EXPECT_EQ(pixel, 0u);
    EXPECT_EQ(f.screen->Snapshot(0, 0, 19, 13), 0u);
}

} // namespace
