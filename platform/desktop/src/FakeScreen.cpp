/*
 * Simulates a screen in memory, as a row-by-row grid of 32-bit pixels. Callers give coordinates
 * relative to the primary origin, and adding origin_ turns them into grid positions. Painting
 * converts the colour once, stores it and renews the snapshot id, while reads copy stored pixels
 * out and give black off the grid. While lost_ is set, cursor calls and reads fail, yet their
 * counters still go up.
 */
#include "desktop/FakeScreen.h"

#include "gdi/SoftGdiDevice.h"

#include <algorithm>

namespace desktop {

FakeScreen::FakeScreen(int width, int height, POINT primaryOrigin)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), origin_(primaryOrigin),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u),
      snapshot_(softgdi::NewSnapshotId()) {
    // Clamping moves this start to the nearest pixel when (0, 0) is off the grid, so size and
    // origin must be set first.
    SetPointer(0, 0);
}

void FakeScreen::SetPixel(int x, int y, COLORREF color) {
    Fill(x, y, 1, 1, color);
}

void FakeScreen::Fill(int x, int y, int width, int height, COLORREF color) {
    // The sums are made in 64 bits so that large coordinates cannot overflow. With origin 100, x =
    // -120 and width 50 cover grid columns 0 up to, not including, 30.
    const long long gx0 = std::max<long long>(static_cast<long long>(x) + origin_.x, 0);
    const long long gy0 = std::max<long long>(static_cast<long long>(y) + origin_.y, 0);
    const long long gx1 =
        std::min<long long>(static_cast<long long>(x) + origin_.x + std::max(width, 0), width_);
    const long long gy1 =
        std::min<long long>(static_cast<long long>(y) + origin_.y + std::max(height, 0), height_);
    const std::uint32_t value = softgdi::SwapRedBlue(color);
    // Renewed even when the colour stays the same: an unchanged id means no Fill came between.
    snapshot_ = softgdi::NewSnapshotId();
    for (long long gy = gy0; gy < gy1; ++gy)
        std::fill(pixels_.begin() + gy * width_ + gx0, pixels_.begin() + gy * width_ + gx1, value);
}

std::uint64_t FakeScreen::Snapshot(int, int, int width, int height) {
    // The id stands for the whole screen, so the position is ignored and painting anywhere changes
    // it.
    return lost_ || width <= 0 || height <= 0 ? 0 : snapshot_;
}

std::uint32_t FakeScreen::Pixel(int x, int y) const {
    const long long gx = static_cast<long long>(x) + origin_.x;
    const long long gy = static_cast<long long>(y) + origin_.y;
    return OnGrid(gx, gy) ? pixels_[static_cast<std::size_t>(gy * width_ + gx)] : 0u;
}

void FakeScreen::SetPointer(int x, int y) {
    const RECT b = Bounds();
    // Without pixels, right - 1 would lie below left, a range std::clamp must not be given.
    if (width_ == 0 || height_ == 0) {
        pointer_ = POINT{b.left, b.top};
        return;
    }
    pointer_.x = std::clamp<LONG>(x, b.left, b.right - 1);
    pointer_.y = std::clamp<LONG>(y, b.top, b.bottom - 1);
}

RECT FakeScreen::Bounds() const {
    // Right and bottom are exclusive: width 300 with origin 100 runs from -100 to 200.
    return RECT{-origin_.x, -origin_.y, width_ - origin_.x, height_ - origin_.y};
}

bool FakeScreen::CursorPos(POINT& point) {
    ++cursorQueries_;
    if (lost_)
        return false;
    point = pointer_;
    return true;
}

bool FakeScreen::MoveCursor(int x, int y) {
    ++moves_;
    if (lost_)
        return false;
    SetPointer(x, y);
    return true;
}

bool FakeScreen::ReadRect(int x, int y, int width, int height, std::uint32_t* dst,
                           std::ptrdiff_t dstStride) {
    ++reads_;
    bool complete = !lost_;
    for (int row = 0; row < height; ++row) {
        // The stride counts pixels, not bytes.
        std::uint32_t* out = dst + row * dstStride;
        const long long gy = static_cast<long long>(y) + row + origin_.y;
        for (int col = 0; col < width; ++col) {
            const long long gx = static_cast<long long>(x) + col + origin_.x;
            if (!lost_ && OnGrid(gx, gy)) {
                out[col] = pixels_[static_cast<std::size_t>(gy * width_ + gx)];
            } else {
                // Every cell is written even on failure, so the caller's buffer holds no old
                // pixels.
                out[col] = 0u;
                complete = false;
            }
        }
    }
    return complete;
}

} // namespace desktop
