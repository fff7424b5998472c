// The PipeWire source against a producer of the test's own on a private PipeWire
// daemon: what a compositor's streams can send while the program reads them.
#include "portal/PipeWireSource.h"
#include "PipeWireFixture.h"

#include <gtest/gtest.h>

#include <cstring>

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

    // The colour of a pixel of a monitor's shown frame, read as the sampler reads.
    std::optional<std::uint32_t> Pixel(std::size_t monitor, int x, int y) {
        source_->BeginRead();
        std::optional<std::uint32_t> pixel;
        if (const StreamFrame* f = source_->Frame(monitor)) {
            std::uint32_t value;
            std::memcpy(&value, f->data + y * f->stride + x * 4, 4);
            pixel = value;
        }
        source_->EndRead();
        return pixel;
    }

    pwtest::Daemon daemon_;
    pwtest::Producer producer_;
    std::unique_ptr<portal::PipeWireSource> source_;
};

TEST_F(PipeWireSourceTest, ShowsTheNewestPicture) {
    ASSERT_NO_FATAL_FAILURE(Open({VideoFormat{}}));
    ASSERT_NO_FATAL_FAILURE(Send(0, Picture{.colour = 0xff112233}));
    ASSERT_TRUE(UpdateUntil([&] { return Pixel(0, 5, 5) == 0xff112233u; }));
}

} // namespace
