#include "GdiSource.h"

#include "gdi/Pacing.h"
#include "gdi/TopDownBitmap.h"

#include <algorithm>
#include <cstring>

namespace desktop {

GdiSource::GdiSource()
    : timer_(NewHighResolutionTimer()), screen_(GetDC(nullptr)),
      memory_(screen_ ? CreateCompatibleDC(screen_) : nullptr) {}

GdiSource::~GdiSource() {
    if (original_)
        SelectObject(memory_, original_);
    if (bitmap_)
        DeleteObject(bitmap_);
    if (memory_)
        DeleteDC(memory_);
    if (screen_)
        ReleaseDC(nullptr, screen_);
    if (timer_)
        CloseHandle(timer_);
}

CaptureSource::Status GdiSource::Wait(POINT, std::chrono::milliseconds timeout) {
    LARGE_INTEGER due{};
    due.QuadPart = -std::max<long long>(1, static_cast<long long>(timeout.count()) * 10'000);
    if (timer_ && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer_, INFINITE);
    else
        Sleep(static_cast<DWORD>(timeout.count()));
    return Status::Quiet;
}

// The box around every monitor. Asking for it takes the display configuration's
// lock, which under Wine costs server round trips, so it is asked once a second,
// and at once when the box read lies outside it (a monitor was added or moved).
const RECT& GdiSource::VirtualScreen(const RECT& around) {
    const ULONGLONG now = GetTickCount64();
    RECT common{};
    if (!virtualScreenKnown_ || now - virtualScreenAskedAt_ >= 1000 ||
        !IntersectRect(&common, &around, &virtualScreen_)) {
        const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        virtualScreen_ = {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                          top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        virtualScreenAskedAt_ = now;
        virtualScreenKnown_ = true;
    }
    return virtualScreen_;
}

bool GdiSource::Fit(int width, int height) {
    if (bitmap_ && width == width_ && height == height_)
        return true;
    if (original_)
        SelectObject(memory_, original_);
    if (bitmap_)
        DeleteObject(bitmap_);
    original_ = nullptr;
    bits_ = nullptr;
    const BITMAPINFO info = TopDownBitmapInfo(width, height);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(memory_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_)
        return false;
    bits_ = static_cast<std::uint32_t*>(bits);
    width_ = width;
    height_ = height;
    original_ = SelectObject(memory_, bitmap_);
    return true;
}

bool GdiSource::Read(const RECT& box, std::uint32_t* dst) {
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    if (!memory_ || width <= 0 || height <= 0 || !Fit(width, height))
        return false;
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    GdiFlush();
    std::memset(bits_, 0, cells * 4); // cells off every monitor
    // Only the part on the screen is read: a source partly off it makes some
    // systems (Wine) fail the whole read.
    RECT read{};
    if (IntersectRect(&read, &box, &VirtualScreen(box)) &&
        !BitBlt(memory_, read.left - box.left, read.top - box.top, read.right - read.left,
                read.bottom - read.top, screen_, read.left, read.top, SRCCOPY))
        return false;
    GdiFlush();
    std::transform(bits_, bits_ + cells, dst, [](std::uint32_t p) { return p & 0x00FFFFFFu; });
    return true;
}

} // namespace desktop
