#include "desktop/Desktop.h"

#include "PointerBox.h"
#include "gdi/SoftGdiDevice.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

// Atomic so that a screen set up on one thread is seen whole by a sampler on
// another; the screen itself is used from one thread at a time.
std::atomic<desktop::Screen*> current{nullptr};

std::mutex areaLock;
// The area each tick reads around the pointer.
desktop::ReadyArea keptReady;

// The device behind the one screen context: whichever screen is current.
class CurrentScreenDevice final : public softgdi::PixelDevice {
  public:
    bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst,
                  std::ptrdiff_t dstStride) override {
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
    ~ScreenContext() { softgdi::DeleteDeviceDC(dc); }
};

std::atomic<bool> contextMade{false};

HDC TheScreenContext() {
    static ScreenContext context;
    contextMade = true;
    return context.dc;
}

#ifdef _WIN32
// The system's GDI reads the context, so what a tick reads is brought in when it
// asks where the pointer is.
void BringIntoContext(POINT pointer) {
    if (!contextMade)
        return;
    desktop::ReadyArea area;
    {
        const std::lock_guard lock(areaLock);
        area = keptReady;
    }
    const desktop::PointerBox box(pointer, area);
    softgdi::ShowDeviceArea(TheScreenContext(), box.left, box.top, box.width, box.height);
}
#endif

} // namespace

namespace desktop {

Screen::~Screen() {
    Screen* self = this;
    current.compare_exchange_strong(self, nullptr);
}

void SetScreen(Screen* screen) {
    current.store(screen);
    if (!screen)
        return;
    ReadyArea area;
    {
        const std::lock_guard lock(areaLock);
        area = keptReady;
    }
    if (area.width > 0 && area.height > 0)
        screen->KeepReady(area.left, area.top, area.width, area.height);
}

Screen* CurrentScreen() {
    return current.load();
}

void KeepReady(int left, int top, int width, int height) {
    {
        const std::lock_guard lock(areaLock);
        keptReady = {left, top, width, height};
    }
    if (Screen* screen = current.load())
        screen->KeepReady(left, top, width, height);
}

HDC GetDC(HWND window) {
    if (window || !current.load())
        return nullptr;
    return TheScreenContext();
}

int ReleaseDC(HWND, HDC hdc) {
    return (hdc && current.load() && hdc == TheScreenContext()) ? 1 : 0;
}

BOOL GetCursorPos(LPPOINT point) {
    Screen* screen = current.load();
    if (!point || !screen)
        return FALSE;
    POINT p{};
    const bool found = screen->CursorPos(p);
#ifdef _WIN32
    // Also where the position could not be had: a direct read of the screen
    // would read around whatever the caller's point held.
    BringIntoContext(found ? p : *point);
#endif
    if (!found)
        return FALSE;
    *point = p;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    Screen* screen = current.load();
    return (screen && screen->MoveCursor(x, y)) ? TRUE : FALSE;
}

} // namespace desktop
