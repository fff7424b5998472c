// The screen and the pointer of a desktop seen through screen-cast streams (a
// Wayland desktop's remote-desktop session): pixels come from the newest frame of
// the monitor they lie on, the pointer from the cursor reports, and a pointer move
// goes to the compositor. Screen coordinates are physical pixels with the primary
// monitor's corner at (0, 0); see StreamLayout for how scaled monitors are placed.
//
// Use it from one thread at a time.
#pragma once

#include "desktop/Screen.h"
#include "desktop/StreamLayout.h"
#include "desktop/StreamSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace desktop {

class StreamScreen final : public Screen {
  public:
    // primaryCorner: where the desktop has its primary monitor's top-left
    // corner, in logical coordinates.
    explicit StreamScreen(std::unique_ptr<StreamSource> source, LogicalPoint primaryCorner = {});
    StreamScreen(const StreamScreen&) = delete;
    StreamScreen& operator=(const StreamScreen&) = delete;

    // True once the session has ended (the user stopped sharing, the compositor
    // went away); from then on every call fails.
    bool SessionEnded() const { return ended_; }

    const StreamLayout& Layout() const { return layout_; }

    // Screen. A tick starts with CursorPos, which takes in what the streams
    // brought since the last tick.
    bool CursorPos(POINT& point) override;
    bool MoveCursor(int x, int y) override;
    bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst, std::ptrdiff_t dstStride) override;
    int Width() const override;
    int Height() const override;
    std::uint64_t Snapshot(int x, int y, int width, int height) override;

  private:
    bool Refresh();
    // 0x00RRGGBB of a pixel of a monitor's picture, if it has one there.
    std::optional<std::uint32_t> PixelOf(std::size_t monitor, long long x, long long y) const;

    std::unique_ptr<StreamSource> source_;
    // What the layout was arranged from, to tell when it must be arranged again.
    std::vector<StreamMonitor> monitors_;
    std::vector<SIZE> pictures_;
    LogicalPoint primaryCorner_;
    StreamLayout layout_;
    std::uint64_t arrangement_ = 0; // grows whenever the monitors move or resize
    bool ended_ = false;

    std::optional<POINT> lastPointer_;
    // A move asked for and not yet seen in a cursor report made after it.
    std::optional<POINT> moved_;
    std::uint64_t movedAfter_ = 0;

    // The last snapshot handed out, and what it stood for.
    struct SnapshotKey {
        std::uint64_t arrangement = 0;
        std::size_t monitor = 0;
        std::uint64_t frame = 0;
        bool operator==(const SnapshotKey&) const = default;
    };
    SnapshotKey snapshotKey_;
    std::uint64_t snapshotId_ = 0;
};

} // namespace desktop
