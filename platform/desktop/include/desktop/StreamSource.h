// What a desktop that is only seen through screen-cast streams gives: on a
// Wayland desktop no client may read the screen or the pointer, but a
// remote-desktop session hands out one video stream per monitor, with the
// pointer's place in each frame, and takes pointer moves. The real source is the
// desktop portal with PipeWire; tests use a fake.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace desktop {

// One monitor as the session describes it, in the compositor's logical
// coordinates (which are physical pixels only on an unscaled monitor).
struct StreamMonitor {
    int logicalX = 0;
    int logicalY = 0;
    int logicalWidth = 0;
    int logicalHeight = 0;
    bool operator==(const StreamMonitor&) const = default;
};

// A point in the compositor's logical coordinates.
struct LogicalPoint {
    int x = 0;
    int y = 0;
    bool operator==(const LogicalPoint&) const = default;
};

// The byte order of a 32-bit pixel in memory, as the stream negotiated it.
enum class StreamPixelLayout { BGRx, BGRA, RGBx, RGBA };

// One pixel of a frame as 0x00RRGGBB. Monitor pictures are opaque: an alpha
// byte is as good as padding.
inline std::uint32_t DecodeStreamPixel(const std::uint8_t* p, StreamPixelLayout layout) {
    switch (layout) {
    case StreamPixelLayout::BGRx:
    case StreamPixelLayout::BGRA:
        return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    case StreamPixelLayout::RGBx:
    case StreamPixelLayout::RGBA:
        break;
    }
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

// The pixels of the newest frame of one monitor. The memory stays the source's;
// it is valid until the next StreamSource::Update.
struct StreamFrame {
    const std::uint8_t* data = nullptr;
    std::ptrdiff_t stride = 0; // bytes from one row to the next
    int width = 0;             // of the buffer, in physical pixels
    int height = 0;
    StreamPixelLayout layout = StreamPixelLayout::BGRx;
    // The part of the buffer that shows the monitor; all of it when empty.
    int cropX = 0;
    int cropY = 0;
    int cropWidth = 0;
    int cropHeight = 0;
    // Differs for every frame whose pixels may differ, on every monitor.
    std::uint64_t sequence = 0;

    // The shown part: the crop where there is one, clipped to the buffer.
    struct Area {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    Area Shown() const {
        if (cropWidth <= 0 || cropHeight <= 0)
            return Area{0, 0, width, height};
        // The crop comes from the compositor: its far edge may lie past the
        // largest int, so it is found in 64 bits.
        const int left = std::clamp(cropX, 0, width);
        const int top = std::clamp(cropY, 0, height);
        const auto right = std::clamp<long long>(static_cast<long long>(cropX) + cropWidth, 0, width);
        const auto bottom = std::clamp<long long>(static_cast<long long>(cropY) + cropHeight, 0, height);
        return Area{left, top, static_cast<int>(right) - left, static_cast<int>(bottom) - top};
    }
};

// Where the pointer is, as the newest cursor metadata says: physical pixels from
// the top-left corner of the monitor's picture (the cropped part).
struct StreamCursor {
    std::size_t monitor = 0;
    int x = 0;
    int y = 0;
    // Grows with every report, moved or not: tells a report from one made before
    // a pointer move was asked for.
    std::uint64_t sequence = 0;
};

class StreamSource {
  public:
    virtual ~StreamSource() = default;

    // Takes in what arrived since the last call. False once the session has ended,
    // and from then on.
    virtual bool Update() = 0;

    virtual std::span<const StreamMonitor> Monitors() const = 0;
    // The newest frame of a monitor; nullptr before its first, and after its
    // buffer went away (the stream changed its format).
    virtual const StreamFrame* Frame(std::size_t monitor) const = 0;
    // Frames' pixels are read between these two calls. A source whose buffers
    // can go away at any moment (PipeWire's, when a stream changes its format)
    // holds them meanwhile.
    virtual void BeginRead() {}
    virtual void EndRead() {}
    // Nothing while no stream shows the pointer.
    virtual std::optional<StreamCursor> Cursor() const = 0;

    // Asks the compositor to put the pointer at a point of a monitor, in the
    // monitor's logical coordinates. The move shows in a later cursor report.
    virtual bool MovePointer(std::size_t monitor, double logicalX, double logicalY) = 0;
};

} // namespace desktop
