// Device contexts over pixel devices, on Windows: a memory context with a DIB
// section that the system's GDI reads as it reads any bitmap, and whose window
// origin puts the rectangle read last where it lies on the device.
//
// A system handle carries nothing of ours, so which device a context mirrors is
// kept here, one entry a context; a program has one or two of them.
#include "gdi/SoftGdiDevice.h"
#include "gdi/TopDownBitmap.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace softgdi {

namespace {

// Far from any device: a context whose origin is moved here reads nothing of its
// bitmap at device coordinates. Logical coordinates are 27-bit on the oldest
// systems, so this stays inside that.
constexpr int Nowhere = -(1 << 26);

struct DeviceContext {
    HDC dc = nullptr;
    PixelDevice* device = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ original = nullptr;
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    // What the bitmap holds: the rectangle's top-left corner on the device and
    // the id the device gave it; valid while it holds anything.
    int left = 0;
    int top = 0;
    std::uint64_t shown = 0;
    bool valid = false;
    std::unique_ptr<ContextKeep> keep;
};

std::mutex contextsLock;
std::vector<std::unique_ptr<DeviceContext>>& Contexts() {
    static std::vector<std::unique_ptr<DeviceContext>> contexts;
    return contexts;
}

DeviceContext* Find(HDC dc) {
    if (!dc)
        return nullptr;
    const std::lock_guard lock(contextsLock);
    for (const auto& c : Contexts())
        if (c->dc == dc)
            return c.get();
    return nullptr;
}

void DropBitmap(DeviceContext& c) {
    if (c.original)
        SelectObject(c.dc, c.original);
    if (c.bitmap)
        DeleteObject(c.bitmap);
    c.original = nullptr;
    c.bitmap = nullptr;
    c.bits = nullptr;
    c.width = c.height = 0;
}

// A bitmap of the rectangle's size; made again only when the size changes.
bool Fit(DeviceContext& c, int width, int height) {
    if (c.bitmap && c.width == width && c.height == height)
        return true;
    DropBitmap(c);
    const BITMAPINFO info = TopDownBitmapInfo(width, height);
    void* bits = nullptr;
    c.bitmap = CreateDIBSection(c.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!c.bitmap)
        return false;
    c.bits = static_cast<std::uint32_t*>(bits);
    c.width = width;
    c.height = height;
    c.original = SelectObject(c.dc, c.bitmap);
    return true;
}

void ShowNothing(DeviceContext& c) {
    if (c.valid)
        SetWindowOrgEx(c.dc, Nowhere, Nowhere, nullptr);
    c.valid = false;
    c.shown = 0;
}

} // namespace

HDC CreateDeviceDC(PixelDevice* device) {
    if (!device)
        return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return nullptr;
    SetWindowOrgEx(dc, Nowhere, Nowhere, nullptr);
    auto context = std::make_unique<DeviceContext>();
    context->dc = dc;
    context->device = device;
    const std::lock_guard lock(contextsLock);
    Contexts().push_back(std::move(context));
    return dc;
}

void DeleteDeviceDC(HDC dc) {
    std::unique_ptr<DeviceContext> context;
    {
        const std::lock_guard lock(contextsLock);
        auto& contexts = Contexts();
        const auto found =
            std::find_if(contexts.begin(), contexts.end(), [dc](const auto& c) { return c->dc == dc; });
        if (found == contexts.end())
            return;
        context = std::move(*found);
        contexts.erase(found);
    }
    DropBitmap(*context);
    DeleteDC(context->dc);
}

std::uint64_t DeviceSnapshot(HDC dc, int x, int y, int width, int height) {
    const DeviceContext* c = Find(dc);
    if (!c || !c->valid || c->shown == 0)
        return 0;
    const long long right = static_cast<long long>(x) + width;
    const long long bottom = static_cast<long long>(y) + height;
    const bool inside = x >= c->left && y >= c->top && right <= static_cast<long long>(c->left) + c->width &&
                        bottom <= static_cast<long long>(c->top) + c->height;
    return inside ? c->shown : 0;
}

ContextKeep* KeptWith(HDC dc) {
    const DeviceContext* c = Find(dc);
    return c ? c->keep.get() : nullptr;
}

ContextKeep* KeepWith(HDC dc, std::unique_ptr<ContextKeep> keep) {
    DeviceContext* c = Find(dc);
    if (!c)
        return nullptr;
    c->keep = std::move(keep);
    return c->keep.get();
}

std::uint64_t NewSnapshotId() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ShowDeviceArea(HDC dc, int left, int top, int width, int height) {
    DeviceContext* c = Find(dc);
    if (!c)
        return;
    if (width <= 0 || height <= 0) {
        ShowNothing(*c);
        return;
    }
    const std::uint64_t id = c->device->Snapshot(left, top, width, height);
    if (c->valid && id != 0 && id == c->shown && left == c->left && top == c->top && width == c->width &&
        height == c->height)
        return;
    if (!Fit(*c, width, height)) {
        ShowNothing(*c);
        return;
    }
    GdiFlush(); // nothing of the system's may still be writing the bits
    if (!c->device->ReadRect(left, top, width, height, c->bits, width)) {
        ShowNothing(*c);
        return;
    }
    if (!c->valid || left != c->left || top != c->top)
        SetWindowOrgEx(c->dc, left, top, nullptr);
    c->left = left;
    c->top = top;
    c->shown = id;
    c->valid = true;
}

} // namespace softgdi
