#include "desktop/StreamScreen.h"

#include "gdi/SoftGdiDevice.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace desktop {

namespace {

// Holds the source's frames for the length of a read.
class Reading {
  public:
    explicit Reading(StreamSource& source) : source_(source) { source_.BeginRead(); }
    ~Reading() { source_.EndRead(); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

  private:
    StreamSource& source_;
};

} // namespace

StreamScreen::StreamScreen(std::unique_ptr<StreamSource> source, LogicalPoint primaryCorner)
    : source_(std::move(source)), primaryCorner_(primaryCorner) {
    Refresh();
}

// Takes in the new frames and reports, and places the monitors again when one
// came or went, moved, or its picture changed size; otherwise the placement
// stands, and a tick spends nothing on it.
bool StreamScreen::Refresh() {
    if (ended_)
        return false;
    if (!source_->Update()) {
        ended_ = true;
        return false;
    }
    const auto monitors = source_->Monitors();
    bool changed = monitors.size() != monitors_.size() ||
                   !std::equal(monitors.begin(), monitors.end(), monitors_.begin());
    pictures_.resize(monitors.size(), SIZE{0, 0});
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        SIZE picture{0, 0};
        if (const StreamFrame* frame = source_->Frame(i)) {
            const StreamFrame::Area shown = frame->Shown();
            picture = SIZE{shown.width, shown.height};
        }
        changed = changed || picture.cx != pictures_[i].cx || picture.cy != pictures_[i].cy;
        pictures_[i] = picture;
    }
    if (changed) {
        monitors_.assign(monitors.begin(), monitors.end());
        layout_.Arrange(monitors_, pictures_, primaryCorner_);
        ++arrangement_;
    }
    return true;
}

// Cursor reports come with the frames, so a move that was asked for shows a
// little later: until a report made after it arrives, the pointer is where it
// was sent, as it would be after SetCursorPos.
bool StreamScreen::CursorPos(POINT& point) {
    if (!Refresh())
        return false;
    const std::optional<StreamCursor> cursor = source_->Cursor();
    if (moved_ && (!cursor || cursor->sequence <= movedAfter_)) {
        point = *moved_;
        return true;
    }
    moved_.reset();
    if (cursor && cursor->monitor < layout_.Monitors().size()) {
        const RECT& screen = layout_.Monitors()[cursor->monitor].screen;
        lastPointer_ = POINT{screen.left + cursor->x, screen.top + cursor->y};
    }
    if (!lastPointer_)
        return false;
    point = *lastPointer_;
    return true;
}

bool StreamScreen::MoveCursor(int x, int y) {
    if (!Refresh())
        return false;
    const auto target = layout_.Nearest(x, y);
    if (!target)
        return false;
    const StreamLayout::Placed& placed = layout_.Monitors()[target->monitor];
    const double logicalX = (target->point.x - placed.screen.left) / placed.scaleX;
    const double logicalY = (target->point.y - placed.screen.top) / placed.scaleY;
    if (!source_->MovePointer(target->monitor, logicalX, logicalY))
        return false;
    const std::optional<StreamCursor> cursor = source_->Cursor();
    movedAfter_ = cursor ? cursor->sequence : 0;
    moved_ = target->point;
    return true;
}

std::optional<std::uint32_t> StreamScreen::PixelOf(std::size_t monitor, long long x, long long y) const {
    const StreamFrame* frame = source_->Frame(monitor);
    if (!frame || !frame->data)
        return std::nullopt;
    const RECT& screen = layout_.Monitors()[monitor].screen;
    const StreamFrame::Area shown = frame->Shown();
    const long long dx = x - screen.left;
    const long long dy = y - screen.top;
    if (dx < 0 || dx >= shown.width || dy < 0 || dy >= shown.height)
        return std::nullopt;
    return DecodeStreamPixel(frame->data + (shown.y + dy) * frame->stride + (shown.x + dx) * 4, frame->layout);
}

bool StreamScreen::ReadRect(int x, int y, int width, int height, std::uint32_t* dst,
                             std::ptrdiff_t dstStride) {
    const Reading reading(*source_);
    bool whole = !ended_;
    for (int row = 0; row < height; ++row) {
        std::uint32_t* out = dst + row * dstStride;
        for (int col = 0; col < width; ++col) {
            const long long sx = static_cast<long long>(x) + col;
            const long long sy = static_cast<long long>(y) + row;
            std::optional<std::uint32_t> pixel;
            if (!ended_)
                if (const auto monitor = layout_.MonitorAt(sx, sy))
                    pixel = PixelOf(*monitor, sx, sy);
            out[col] = pixel.value_or(0u);
            whole = whole && pixel.has_value();
        }
    }
    return whole;
}

// Monitors at both ends of the 32-bit screen span more than an int counts; the
// size stops at the most it can say.
int StreamScreen::Width() const {
    const RECT box = layout_.Bounds();
    return static_cast<int>(std::min<long long>(static_cast<long long>(box.right) - box.left, INT_MAX));
}

int StreamScreen::Height() const {
    const RECT box = layout_.Bounds();
    return static_cast<int>(std::min<long long>(static_cast<long long>(box.bottom) - box.top, INT_MAX));
}

// The pixels of a rectangle on one monitor are those of its newest frame, so the
// frame names them; parts off every monitor are always black. A rectangle across
// two monitors is not named.
std::uint64_t StreamScreen::Snapshot(int x, int y, int width, int height) {
    if (ended_ || width <= 0 || height <= 0)
        return 0;
    const long long right = static_cast<long long>(x) + width;
    const long long bottom = static_cast<long long>(y) + height;
    std::optional<std::size_t> only;
    for (std::size_t i = 0; i < layout_.Monitors().size(); ++i) {
        const RECT& r = layout_.Monitors()[i].screen;
        if (x < r.right && r.left < right && y < r.bottom && r.top < bottom) {
            if (only)
                return 0;
            only = i;
        }
    }
    if (!only)
        return 0;
    const Reading reading(*source_);
    const StreamFrame* frame = source_->Frame(*only);
    if (!frame || !frame->data)
        return 0;
    const SnapshotKey key{arrangement_, *only, frame->sequence};
    if (snapshotId_ == 0 || !(key == snapshotKey_)) {
        snapshotKey_ = key;
        snapshotId_ = softgdi::NewSnapshotId();
    }
    return snapshotId_;
}

} // namespace desktop
