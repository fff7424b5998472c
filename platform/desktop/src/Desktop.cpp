#include "desktop/Desktop.h"

#include "gdi/SoftGdiDevice.h"

#include <algorithm>
#include <atomic>

namespace {

// Atomic so that a screen set up on one thread is seen whole by a sampler on
// another; the screen itself is used from one thread at a time.
std::atomic<desktop::Screen*> current{nullptr};

// The device behind the one screen context: whichever screen is current.
class CurrentScreenDevice final : public softgdi::PixelDevice {
  public:
    bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst, std::ptrdiff_t dstStride) override {
        if (desktop::Screen* screen = current.load())
            return screen->ReadRect(x, y, width, height, dst, dstStride);
        for (int row = 0; row < height; ++row)
            std::fill(dst + row * dstStride, dst + row * dstStride + width, 0u);
        return false;
    }
    int Dpi() const override {
        const desktop::Screen* screen = current.load();
        return screen ? screen->Dpi() : 96;
    }
    int Width() const override {
        const desktop::Screen* screen = current.load();
        return screen ? screen->Width() : 0;
    }
    int Height() const override {
        const desktop::Screen* screen = current.load();
        return screen ? screen->Height() : 0;
    }
    std::uint64_t Snapshot(int x, int y, int width, int height) override {
        desktop::Screen* screen = current.load();
        return screen ? screen->Snapshot(x, y, width, height) : 0;
    }
};

// Made on first use; freed when the process ends.
struct ScreenContext {
    CurrentScreenDevice device;
    HDC dc = softgdi::CreateDeviceDC(&device);
    ScreenContext() = default;
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;
    ~ScreenContext() { DeleteDC(dc); }
};

HDC TheScreenContext() {
    static ScreenContext context;
    return context.dc;
}

} // namespace

namespace desktop {

Screen::~Screen() {
    Screen* self = this;
    current.compare_exchange_strong(self, nullptr);
}

void SetScreen(Screen* screen) {
    current.store(screen);
}

Screen* CurrentScreen() {
    return current.load();
}

} // namespace desktop

HDC GetDC(HWND window) {
    if (window || !current.load())
        return nullptr;
    return TheScreenContext();
}

int ReleaseDC(HWND, HDC hdc) {
    return (hdc && current.load() && hdc == TheScreenContext()) ? 1 : 0;
}

BOOL GetCursorPos(LPPOINT point) {
    desktop::Screen* screen = current.load();
    if (!point || !screen)
        return FALSE;
    POINT p{};
    if (!screen->CursorPos(p))
        return FALSE;
    *point = p;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    desktop::Screen* screen = current.load();
    return (screen && screen->MoveCursor(x, y)) ? TRUE : FALSE;
}
