// The PipeWire source against a producer of the test's own on a private PipeWire
// daemon: what a compositor's streams can send while the program reads them.
#include "portal/PipeWireSource.h"
#include "PipeWireFixture.h"

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using desktop::StreamFrame;
using pwtest::Picture;
using pwtest::VideoFormat;

class PipeWireSourceTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(daemon_.Start(TIVOREL_PIPEWIRE_BINARY, error)) << error;
        ASSERT_TRUE(producer_.Connect(daemon_.Connect(), error)) << error;
    }

    // Opens the source on one producer stream per format, linked as a session
    // manager would link them.
    void Open(const std::vector<VideoFormat>& formats) {
        std::vector<portal::PortalStream> streams;
        for (std::size_t i = 0; i < formats.size(); ++i) {
            producer_.AddStream(formats[i]);
            const auto node = producer_.Node(i);
            ASSERT_TRUE(node);
            desktop::StreamMonitor monitor;
            monitor.logicalX = static_cast<int>(i) * 1000;
            monitor.logicalWidth = formats[i].width;
            monitor.logicalHeight = formats[i].height;
            streams.push_back(portal::PortalStream{*node, monitor});
        }
        std::string error;
        source_ = portal::PipeWireSource::Open(daemon_.Connect(), streams, {}, error);
        ASSERT_TRUE(source_) << error;
        for (std::size_t i = 0; i < formats.size(); ++i)
            ASSERT_TRUE(producer_.LinkConsumer(i, error)) << error;
    }

    void Send(std::size_t stream, const Picture& picture) {
        std::string error;
        ASSERT_TRUE(producer_.Send(stream, picture, error)) << error;
    }

    // Takes in what arrived until the condition holds.
    bool UpdateUntil(const std::function<bool()>& done) {
        return pwtest::WaitFor([&] {
            EXPECT_TRUE(source_->Update());
            return done();
        });
    }

    // The one colour of a monitor's shown frame, every row of it read as the
    // sampler reads: nothing without a frame, and 0 for a frame of more than one
    // colour (a torn or stale buffer).
    std::optional<std::uint32_t> Colour(std::size_t monitor) {
        source_->BeginRead();
        std::optional<std::uint32_t> colour;
        if (const StreamFrame* f = source_->Frame(monitor)) {
            for (int y = 0; y < f->height; ++y)
                for (int x = 0; x < f->width; ++x) {
                    std::uint32_t value;
                    std::memcpy(&value, f->data + y * f->stride + x * 4, 4);
                    colour = !colour || *colour == value ? value : 0u;
                }
        }
        source_->EndRead();
        return colour;
    }

    pwtest::Daemon daemon_;
    pwtest::Producer producer_;
    std::unique_ptr<portal::PipeWireSource> source_;
};

constexpr int Width = 64;
constexpr int Height = 48;
constexpr int Stride = Width * 4;

Picture Showing(std::uint32_t colour, int cursorX = 1, int cursorY = 1) {
    Picture p;
    p.colour = colour;
    p.cursorId = 1;
    p.cursorX = cursorX;
    p.cursorY = cursorY;
    return p;
}

TEST_F(PipeWireSourceTest, ShowsEachMonitorsNewestPictureInItsLayoutAndSize) {
    struct Case {
        VideoFormat format;
        desktop::StreamPixelLayout layout;
    };
    const std::vector<Case> cases = {
        {{64, 48, SPA_VIDEO_FORMAT_BGRx}, desktop::StreamPixelLayout::BGRx},
        {{32, 16, SPA_VIDEO_FORMAT_BGRA}, desktop::StreamPixelLayout::BGRA},
        {{17, 5, SPA_VIDEO_FORMAT_RGBx}, desktop::StreamPixelLayout::RGBx},
        {{1, 1, SPA_VIDEO_FORMAT_RGBA}, desktop::StreamPixelLayout::RGBA},
    };
    std::vector<VideoFormat> formats;
    for (const Case& c : cases)
        formats.push_back(c.format);
    ASSERT_NO_FATAL_FAILURE(Open(formats));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(Send(i, Showing(0xff000000u + static_cast<std::uint32_t>(i))));
        ASSERT_NO_FATAL_FAILURE(Send(i, Showing(0xff000010u + static_cast<std::uint32_t>(i))));
    }
    ASSERT_TRUE(UpdateUntil([&] {
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (Colour(i) != 0xff000010u + i)
                return false;
        return true;
    }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const StreamFrame* f = source_->Frame(i);
        EXPECT_EQ(f->width, cases[i].format.width);
        EXPECT_EQ(f->height, cases[i].format.height);
        EXPECT_EQ(f->stride, cases[i].format.width * 4);
        EXPECT_EQ(f->layout, cases[i].layout);
        const StreamFrame::Area shown = f->Shown();
        EXPECT_EQ(shown.width, cases[i].format.width) << "no crop: all of it";
        EXPECT_EQ(shown.height, cases[i].format.height);
    }
    EXPECT_NE(source_->Frame(0)->sequence, source_->Frame(1)->sequence);
    EXPECT_EQ(source_->Frame(4), nullptr);
}

// The producer changes size and layout while streaming: the buffers the old
// format had are taken away, also the one shown, and the next picture comes in
// the new size.
TEST_F(PipeWireSourceTest, ANewFormatDropsTheShownPictureAndShowsTheNextInTheNewSize) {
    ASSERT_NO_FATAL_FAILURE(Open({VideoFormat{}}));
    const std::vector<desktop::StreamMonitor> monitors(source_->Monitors().begin(), source_->Monitors().end());
    ASSERT_NO_FATAL_FAILURE(Send(0, Showing(0xff0000aa)));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == 0xff0000aau; }));

    producer_.Renegotiate(0, VideoFormat{80, 30, SPA_VIDEO_FORMAT_RGBx});
    // Every picture seen on the way is whole and one the producer sent; the old
    // one stops being shown once its buffer is gone.
    bool torn = false;
    ASSERT_TRUE(UpdateUntil([&] {
        const std::optional<std::uint32_t> colour = Colour(0);
        torn = torn || (source_->Frame(0) && colour != 0xff0000aau);
        return !source_->Frame(0);
    })) << "the picture of a buffer that went away is still shown";
    EXPECT_FALSE(torn);
    EXPECT_TRUE(source_->Update());
    EXPECT_EQ(source_->Frame(0), nullptr) << "no picture comes back without a new buffer";

    ASSERT_NO_FATAL_FAILURE(Send(0, Showing(0xff00bb00)));
    ASSERT_TRUE(UpdateUntil([&] {
        const std::optional<std::uint32_t> colour = Colour(0);
        torn = torn || (source_->Frame(0) && colour != 0xff00bb00u);
        return colour == 0xff00bb00u;
    }));
    EXPECT_FALSE(torn);
    const StreamFrame* f = source_->Frame(0);
    EXPECT_EQ(f->width, 80);
    EXPECT_EQ(f->height, 30);
    EXPECT_EQ(f->stride, 80 * 4);
    EXPECT_EQ(f->layout, desktop::StreamPixelLayout::RGBx);
    EXPECT_EQ(f->Shown().width, 80);
    EXPECT_EQ(f->Shown().height, 30);
    EXPECT_TRUE(std::equal(monitors.begin(), monitors.end(), source_->Monitors().begin(), source_->Monitors().end()))
        << "the monitors' logical places are the session's, not the stream's";

    // And back: the buffers of the second format go the same way.
    producer_.Renegotiate(0, VideoFormat{});
    ASSERT_TRUE(UpdateUntil([&] { return !source_->Frame(0); }));
    ASSERT_NO_FATAL_FAILURE(Send(0, Showing(0xff0000cc)));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == 0xff0000ccu; }));
    EXPECT_EQ(source_->Frame(0)->width, Width);
    EXPECT_EQ(source_->Frame(0)->layout, desktop::StreamPixelLayout::BGRx);
}

// A buffer that is not a picture, or not a whole one, carries the pointer's
// place all the same; the picture shown stays the one before it. Each is given
// back at once: more of them than the stream has buffers still leave room for
// the next picture.
struct Kept {
    const char* name;
    Picture picture;
};

void PrintTo(const Kept& kept, std::ostream* out) { *out << kept.name; }

class PipeWireSourceKeepsThePicture : public PipeWireSourceTest, public testing::WithParamInterface<Kept> {};

TEST_P(PipeWireSourceKeepsThePicture, AndTakesTheCursor) {
    ASSERT_NO_FATAL_FAILURE(Open({VideoFormat{}}));
    ASSERT_NO_FATAL_FAILURE(Send(0, Showing(0xff111111)));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == 0xff111111u && source_->Cursor(); }));
    const std::uint64_t sequence = source_->Frame(0)->sequence;

    const int count = producer_.Buffers(0) + 2;
    ASSERT_GE(count, 4);
    for (int i = 0; i < count; ++i) {
        Picture p = GetParam().picture;
        p.colour = 0xff222222;
        p.cursorId = 1;
        p.cursorX = 2 + i;
        p.cursorY = 3;
        ASSERT_NO_FATAL_FAILURE(Send(0, p));
    }
    ASSERT_TRUE(UpdateUntil([&] { return source_->Cursor() && source_->Cursor()->x == 1 + count; }))
        << "the cursor never reached the last buffer's place, it is at "
        << (source_->Cursor() ? source_->Cursor()->x : -1);
    EXPECT_EQ(source_->Cursor()->y, 3);
    ASSERT_TRUE(source_->Frame(0));
    EXPECT_EQ(source_->Frame(0)->sequence, sequence);
    EXPECT_EQ(Colour(0), 0xff111111u);

    ASSERT_NO_FATAL_FAILURE(Send(0, Showing(0xff333333)));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == 0xff333333u; }));
}

Picture With(std::int64_t size, std::uint32_t offset, std::int32_t stride, std::int32_t chunkFlags,
             std::uint32_t headerFlags) {
    Picture p;
    p.chunkSize = size;
    p.chunkOffset = offset;
    p.chunkStride = stride;
    p.chunkFlags = chunkFlags;
    p.headerFlags = headerFlags;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    PipeWireSource, PipeWireSourceKeepsThePicture,
    testing::Values(
        // the pointer moved and nothing else: no picture
        Kept{"EmptyChunk", With(0, 0, -1, 0, 0)},
        Kept{"CorruptedChunk", With(-1, 0, -1, SPA_CHUNK_FLAG_CORRUPTED, 0)},
        Kept{"EmptyFlaggedChunk", With(-1, 0, -1, SPA_CHUNK_FLAG_EMPTY, 0)},
        Kept{"CorruptedHeader", With(-1, 0, -1, 0, SPA_META_HEADER_FLAG_CORRUPTED)},
        // a picture whose rows the buffer does not hold
        Kept{"ChunkOneByteShort", With(Stride * Height - 1, 0, -1, 0, 0)},
        Kept{"ChunkOneRowShort", With(Stride * (Height - 1), 0, -1, 0, 0)},
        Kept{"RowsPastTheMemory", With(-1, Stride, -1, 0, 0)},
        Kept{"StrideNarrowerThanARow", With((Stride - 4) * Height, 0, Stride - 4, 0, 0)},
        Kept{"StrideWiderThanTheMemory", With((Stride + 4) * Height, 0, Stride + 4, 0, 0)}),
    [](const testing::TestParamInfo<Kept>& param) { return std::string(param.param.name); });

// The crop is the monitor's part of the buffer; the cursor's place is counted
// from its corner, and a place outside it is no place on this monitor. Each
// buffer's crop is its own.
TEST_F(PipeWireSourceTest, ShowsTheCroppedPartAndPlacesTheCursorInIt) {
    ASSERT_NO_FATAL_FAILURE(Open({VideoFormat{}}));
    struct Case {
        int cropX, cropY, cropWidth, cropHeight;
        StreamFrame::Area shown;
    };
    const Case cases[] = {
        {8, 4, 40, 30, {8, 4, 40, 30}},
        {0, 0, 0, 0, {0, 0, Width, Height}},        // none
        {48, 40, 40, 30, {48, 40, 16, 8}},          // clipped to the buffer
        {0, 0, Width, Height, {0, 0, Width, Height}}, // all of it
        {5, 5, 0, 10, {0, 0, Width, Height}},         // empty: invalid
    };
    std::uint32_t colour = 0xff400000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "crop " << c.cropX << "," << c.cropY << " " << c.cropWidth << "x"
                                        << c.cropHeight);
        Picture p = Showing(++colour, c.shown.x + 3, c.shown.y + 2);
        p.cropX = c.cropX;
        p.cropY = c.cropY;
        p.cropWidth = c.cropWidth;
        p.cropHeight = c.cropHeight;
        ASSERT_NO_FATAL_FAILURE(Send(0, p));
        ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == colour; }));
        const StreamFrame::Area shown = source_->Frame(0)->Shown();
        EXPECT_EQ(shown.x, c.shown.x);
        EXPECT_EQ(shown.y, c.shown.y);
        EXPECT_EQ(shown.width, c.shown.width);
        EXPECT_EQ(shown.height, c.shown.height);
        ASSERT_TRUE(source_->Cursor());
        EXPECT_EQ(source_->Cursor()->x, 3);
        EXPECT_EQ(source_->Cursor()->y, 2);
    }

    Picture cropped = Showing(0xff500000, 20, 20);
    cropped.cropX = 10;
    cropped.cropY = 10;
    cropped.cropWidth = 20;
    cropped.cropHeight = 20;
    ASSERT_NO_FATAL_FAILURE(Send(0, cropped));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == 0xff500000u; }));
    ASSERT_TRUE(source_->Cursor());
    const desktop::StreamCursor inside = *source_->Cursor();
    EXPECT_EQ(inside.x, 10);
    EXPECT_EQ(inside.y, 10);
    for (const auto& [x, y] : {std::pair{9, 15}, std::pair{15, 9}, std::pair{30, 15}, std::pair{15, 30}}) {
        SCOPED_TRACE(testing::Message() << "cursor at " << x << "," << y);
        Picture outside = cropped;
        outside.colour = static_cast<std::uint32_t>(0xff600000 + x * 100 + y);
        outside.cursorX = x;
        outside.cursorY = y;
        ASSERT_NO_FATAL_FAILURE(Send(0, outside));
        ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == outside.colour; }));
        ASSERT_TRUE(source_->Cursor());
        EXPECT_EQ(source_->Cursor()->sequence, inside.sequence) << "a place off the picture was taken";
    }
}

// An invalid cursor id is the compositor's way of saying that the pointer is on
// another monitor, wherever its position points.
TEST_F(PipeWireSourceTest, AnInvalidCursorIsNoPointerOnThatMonitor) {
    ASSERT_NO_FATAL_FAILURE(Open({VideoFormat{}, VideoFormat{}}));
    Picture nowhere;
    nowhere.cursorX = 5;
    nowhere.cursorY = 6;
    nowhere.colour = 0xff010101;
    ASSERT_NO_FATAL_FAILURE(Send(0, nowhere));
    nowhere.colour = 0xff020202;
    ASSERT_NO_FATAL_FAILURE(Send(1, nowhere));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == 0xff010101u && Colour(1) == 0xff020202u; }));
    EXPECT_FALSE(source_->Cursor());

    ASSERT_NO_FATAL_FAILURE(Send(0, Showing(0xff030303, 5, 6)));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == 0xff030303u; }));
    ASSERT_TRUE(source_->Cursor());
    EXPECT_EQ(source_->Cursor()->monitor, 0u);
    const std::uint64_t onFirst = source_->Cursor()->sequence;

    // A newer report from the other monitor, invalid: the pointer stays put.
    nowhere.colour = 0xff040404;
    ASSERT_NO_FATAL_FAILURE(Send(1, nowhere));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(1) == 0xff040404u; }));
    ASSERT_TRUE(source_->Cursor());
    EXPECT_EQ(source_->Cursor()->monitor, 0u);
    EXPECT_EQ(source_->Cursor()->sequence, onFirst);

    // The pointer crosses: the first monitor's newest report is invalid, and the
    // one before it, valid, is no longer where the pointer is.
    nowhere.colour = 0xff050505;
    ASSERT_NO_FATAL_FAILURE(Send(0, nowhere));
    ASSERT_NO_FATAL_FAILURE(Send(1, Showing(0xff060606, 7, 8)));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == 0xff050505u && Colour(1) == 0xff060606u; }));
    ASSERT_TRUE(source_->Cursor());
    EXPECT_EQ(source_->Cursor()->monitor, 1u);
    EXPECT_EQ(source_->Cursor()->x, 7);
    EXPECT_EQ(source_->Cursor()->y, 8);
    const std::uint64_t onSecond = source_->Cursor()->sequence;
    EXPECT_GT(onSecond, onFirst);

    // A picture alone on the first monitor, with its invalid cursor, changes nothing.
    nowhere.colour = 0xff070707;
    ASSERT_NO_FATAL_FAILURE(Send(0, nowhere));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == 0xff070707u; }));
    ASSERT_TRUE(source_->Cursor());
    EXPECT_EQ(source_->Cursor()->monitor, 1u);
    EXPECT_EQ(source_->Cursor()->sequence, onSecond);
}

// The daemon going away ends the session: nothing more is shown or moved.
TEST_F(PipeWireSourceTest, TheSessionEndsWithTheDaemon) {
    ASSERT_NO_FATAL_FAILURE(Open({VideoFormat{}}));
    ASSERT_NO_FATAL_FAILURE(Send(0, Showing(0xff123456)));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == 0xff123456u && source_->Cursor(); }));
    daemon_.Stop();
    EXPECT_TRUE(pwtest::WaitFor([&] { return !source_->Update(); }));
    EXPECT_FALSE(source_->Update());
    EXPECT_EQ(source_->Frame(0), nullptr);
    EXPECT_FALSE(source_->Cursor());
}

// The stream's link going, with the session manager that made it, ends the
// session: the buffers go and the stream pauses, with the daemon and the
// compositor's node still there, and nothing would link it again. The
// readouts must not stay on the last picture and pointer without a word.
TEST_F(PipeWireSourceTest, TheSessionEndsWhenAStreamsLinkGoes) {
    ASSERT_NO_FATAL_FAILURE(Open({VideoFormat{}, VideoFormat{}}));
    ASSERT_NO_FATAL_FAILURE(Send(0, Showing(0xff123456)));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(0) == 0xff123456u && source_->Cursor(); }));
    producer_.Unlink(0);
    EXPECT_TRUE(pwtest::WaitFor([&] { return !source_->Update(); }));
    EXPECT_EQ(source_->Frame(0), nullptr);
    EXPECT_FALSE(source_->Cursor());
}

// The compositor's node going away ends the session too, although the daemon
// stays and our stream of it only falls idle.
TEST_F(PipeWireSourceTest, TheSessionEndsWhenAMonitorsNodeGoes) {
    ASSERT_NO_FATAL_FAILURE(Open({VideoFormat{}, VideoFormat{}}));
    ASSERT_NO_FATAL_FAILURE(Send(1, Showing(0xff123456)));
    ASSERT_TRUE(UpdateUntil([&] { return Colour(1) == 0xff123456u; }));
    producer_.RemoveStream(0);
    EXPECT_TRUE(pwtest::WaitFor([&] { return !source_->Update(); }));
    EXPECT_EQ(source_->Frame(1), nullptr);
}

} // namespace
