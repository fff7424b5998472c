#include "desktop/ScreenCopy.h"

#include "graphics/SourceSnapshot.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace desktop {

namespace {

// Far from any screen: a context whose origin is moved here reads nothing of
// its bitmap at screen coordinates. Logical coordinates are 27-bit on the
// oldest systems, so this stays inside that.
constexpr int Nowhere = -(1 << 26);

struct Area {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
};

// The pointer's pixel and the rectangle asked for, as one rectangle.
Area Covering(int left, int top, int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    const int right = std::max(left + width, 1);
    const int bottom = std::max(top + height, 1);
    left = std::min(left, 0);
    top = std::min(top, 0);
    return {left, top, right - left, bottom - top};
}

// The box around every monitor, in the screen context's coordinates. Asking
// for it takes the display configuration's lock, which under Wine costs server
// round trips (the four metrics took 0.4 ms, more than the copy itself), so it
// is asked once a second, and at once when the pointer is outside the box it
// gave (a monitor was added or moved).
class ScreenBox {
  public:
    const RECT& Around(int x, int y) {
        const ULONGLONG now = GetTickCount64();
        const POINT pointer{x, y};
        if (!known_ || now - askedAt_ >= 1000 || !PtInRect(&box_, pointer)) {
            const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
            const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
            box_ = {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
            askedAt_ = now;
            known_ = true;
        }
        return box_;
    }

  private:
    RECT box_{};
    ULONGLONG askedAt_ = 0;
    bool known_ = false;
};

int Wrapped(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

class ScreenCopy;
ScreenCopy& TheCopy();

class ScreenCopy {
  public:
    ~ScreenCopy() { Release(); }

    void SetArea(Area area) {
        if (area.width == area_.width && area.height == area_.height) {
            area_ = area;
            return;
        }
        area_ = area;
        if (memory_)
            MakeBitmap();
    }

    HDC Context() {
        if (!memory_) {
            system_ = GetDC(nullptr);
            memory_ = system_ ? CreateCompatibleDC(system_) : nullptr;
            if (memory_) {
                MakeBitmap();
                SetSnapshotSource(memory_, [](int x, int y, int width, int height) {
                    return TheCopy().Snapshot(x, y, width, height);
                });
            }
        }
        return memory_;
    }

    // The copy's id for a rectangle inside it; it stays while tick after tick
    // copies the same pixels from the same place, so that the magnifier can keep
    // its frame (see ComposeEnlarged).
    std::uint64_t Snapshot(int x, int y, int width, int height) const {
        if (!valid_)
            return 0;
        const long long right = static_cast<long long>(x) + width;
        const long long bottom = static_cast<long long>(y) + height;
        const bool inside = x >= left_ && y >= top_ && right <= static_cast<long long>(left_) + area_.width &&
                            bottom <= static_cast<long long>(top_) + area_.height;
        return inside ? snapshot_ : 0;
    }

    // One read of the screen: the area around (x, y) into the bitmap, which the
    // context's origin puts at that place on the screen.
    void Take(int x, int y) {
        if (!memory_ || !bits_)
            return;
        const int left = Wrapped(x, area_.left);
        const int top = Wrapped(y, area_.top);
        // Cells off every monitor keep no pixels of an earlier place.
        GdiFlush();
        std::memset(bits_, 0, static_cast<std::size_t>(area_.width) * static_cast<std::size_t>(area_.height) * 4);
        SetWindowOrgEx(memory_, left, top, nullptr);
        // Only the part on the screen is read: a source partly off it makes some
        // systems (Wine) fail the whole read, and the pointer's own pixel with it.
        const RECT wanted{left, top, Wrapped(left, area_.width), Wrapped(top, area_.height)};
        const RECT& screen = screenBox_.Around(x, y);
        RECT read{};
        if (IntersectRect(&read, &wanted, &screen) &&
            BitBlt(memory_, read.left, read.top, read.right - read.left, read.bottom - read.top, system_, read.left,
                   read.top, SRCCOPY)) {
            Taken(left, top);
            return;
        }
        SetWindowOrgEx(memory_, Nowhere, Nowhere, nullptr);
        valid_ = false;
    }

  private:
    // A new id unless the same place gave the same pixels as the copy before.
    void Taken(int left, int top) {
        GdiFlush();
        const auto* bits = static_cast<const std::uint32_t*>(bits_);
        const std::size_t cells = static_cast<std::size_t>(area_.width) * static_cast<std::size_t>(area_.height);
        const bool same = valid_ && left == left_ && top == top_ && before_.size() == cells &&
                          std::equal(bits, bits + cells, before_.begin());
        if (!same) {
            before_.assign(bits, bits + cells);
            ++snapshot_;
        }
        left_ = left;
        top_ = top;
        valid_ = true;
    }

    void MakeBitmap() {
        DropBitmap();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = area_.width;
        info.bmiHeader.biHeight = -area_.height; // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(memory_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap_)
            return;
        bits_ = bits;
        original_ = SelectObject(memory_, bitmap_);
        // Nothing is copied yet.
        SetWindowOrgEx(memory_, Nowhere, Nowhere, nullptr);
        valid_ = false;
        before_.clear();
    }

    void DropBitmap() {
        if (original_)
            SelectObject(memory_, original_);
        if (bitmap_)
            DeleteObject(bitmap_);
        original_ = nullptr;
        bitmap_ = nullptr;
        bits_ = nullptr;
    }

    void Release() {
        if (!memory_)
            return;
        SetSnapshotSource(memory_, nullptr);
        DropBitmap();
        DeleteDC(memory_);
        ReleaseDC(nullptr, system_);
        memory_ = nullptr;
        system_ = nullptr;
    }

    Area area_;
    ScreenBox screenBox_;
    HDC system_ = nullptr;
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ original_ = nullptr;
    void* bits_ = nullptr;
    // Where the last copy was taken (the bitmap's top-left corner on the
    // screen), its pixels, and the id they go by; valid_ while it holds a copy.
    int left_ = 0;
    int top_ = 0;
    bool valid_ = false;
    std::vector<std::uint32_t> before_;
    // Ids are unique in the process: this is its only screen.
    std::uint64_t snapshot_ = 0;
};

ScreenCopy& TheCopy() {
    static ScreenCopy copy;
    return copy;
}

} // namespace

void KeepReady(int left, int top, int width, int height) {
    TheCopy().SetArea(Covering(left, top, width, height));
}

HDC ScreenContext(HWND window) {
    if (window)
        return GetDC(window);
    return TheCopy().Context();
}

BOOL ReadPointer(LPPOINT point) {
    const BOOL found = GetCursorPos(point);
    if (point)
        TheCopy().Take(point->x, point->y);
    return found;
}

} // namespace desktop
