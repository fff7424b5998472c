#include "SurfacePool.h"

#include "gdi/TopDownBitmap.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Enough for a tick's frame, the picture showing the one before and the kept
// enlargement, with one to spare.
constexpr std::size_t PoolCapacity = 4;

void Destroy(BitmapSurface* surface) {
    if (surface->dc) {
        if (surface->original)
            SelectObject(surface->dc, surface->original);
        DeleteDC(surface->dc);
    }
    if (surface->bitmap)
        DeleteObject(surface->bitmap);
    delete surface;
}

// A new surface is cleared to black, as the platform hands out a new DIB section.
BitmapSurface* Make(int width, int height) {
    const BITMAPINFO info = TopDownBitmapInfo(width, height);
    auto* surface = new BitmapSurface{};
    surface->width = width;
    surface->height = height;
    void* bits = nullptr;
    surface->dc = CreateCompatibleDC(nullptr);
    surface->bitmap =
        surface->dc ? CreateDIBSection(surface->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!surface->bitmap || !bits) {
        Destroy(surface);
        return nullptr;
    }
    surface->bits = static_cast<std::uint32_t*>(bits);
    surface->original = SelectObject(surface->dc, surface->bitmap);
    // The state of a new context, for RestoreDC to bring back when the surface
    // returns: whoever drew on it may have selected objects or set colours.
    if (SaveDC(surface->dc) == 0) {
        Destroy(surface);
        return nullptr;
    }
    return surface;
}

class SurfacePool {
  public:
    BitmapSurface* Take(int width, int height, SurfacePixels pixels) {
        BitmapSurface* surface = nullptr;
        {
            std::lock_guard lock(mutex_);
            const auto kept = std::find_if(free_.rbegin(), free_.rend(), [&](const BitmapSurface* s) {
                return s->width == width && s->height == height;
            });
            if (kept != free_.rend()) {
                surface = *kept;
                free_.erase(std::next(kept).base());
            }
        }
        if (!surface)
            return Make(width, height);
        // What the last owner drew must not show. GDI may still be drawing into
        // it, so it finishes first, also for an owner that overwrites it all.
        GdiFlush();
        if (pixels == SurfacePixels::Black)
            std::fill(surface->bits, surface->bits + static_cast<std::ptrdiff_t>(width) * height, 0u);
        return surface;
    }

    void GiveBack(BitmapSurface* surface) {
        if (RestoreDC(surface->dc, -1) == FALSE || SaveDC(surface->dc) == 0) {
            Destroy(surface);
            return;
        }
        BitmapSurface* dropped = nullptr;
        {
            std::lock_guard lock(mutex_);
            free_.push_back(surface);
            if (free_.size() > PoolCapacity) {
                dropped = free_.front();
                free_.erase(free_.begin());
            }
        }
        if (dropped)
            Destroy(dropped);
    }

  private:
    std::mutex mutex_;
    std::vector<BitmapSurface*> free_; // the least recently given back first
};

// Never destroyed, so that bitmaps let go during the program's exit still find it.
SurfacePool& Pool() {
    static auto* pool = new SurfacePool;
    return *pool;
}

} // namespace

std::shared_ptr<BitmapSurface> TakeSurface(int width, int height, SurfacePixels pixels) {
    BitmapSurface* surface = Pool().Take(width, height, pixels);
    if (!surface)
        return nullptr;
    return std::shared_ptr<BitmapSurface>(surface, [](BitmapSurface* s) { Pool().GiveBack(s); });
}
