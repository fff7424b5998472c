#include "desktop/Desktop.h"

#include <atomic>

namespace {
// Atomic so that a backend set up on one thread is seen whole by a sampler on
// another; the backend itself is used from one thread at a time.
std::atomic<desktop::Backend*> current{nullptr};
} // namespace

namespace desktop {

Backend::~Backend() {
    Backend* self = this;
    current.compare_exchange_strong(self, nullptr);
}

void SetBackend(Backend* backend) {
    current.store(backend);
}

Backend* CurrentBackend() {
    return current.load();
}

} // namespace desktop

HDC GetDC(HWND window) {
    desktop::Backend* backend = current.load();
    if (window || !backend)
        return nullptr;
    return backend->ScreenDC();
}

int ReleaseDC(HWND, HDC hdc) {
    desktop::Backend* backend = current.load();
    return (hdc && backend && hdc == backend->ScreenDC()) ? 1 : 0;
}

BOOL GetCursorPos(LPPOINT point) {
    desktop::Backend* backend = current.load();
    if (!point || !backend)
        return FALSE;
    POINT p{};
    if (!backend->CursorPos(p))
        return FALSE;
    *point = p;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    desktop::Backend* backend = current.load();
    return (backend && backend->MoveCursor(x, y)) ? TRUE : FALSE;
}
