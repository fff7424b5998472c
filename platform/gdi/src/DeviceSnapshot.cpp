/*
 * Answers snapshot and keep queries straight from a device context's own fields; a null handle or
 * a memory context gets 0 or nullptr.
 */
#include "GdiObjects.h"

#include <atomic>

namespace softgdi {

std::uint64_t DeviceSnapshot(HDC dc, int x, int y, int width, int height) {
    if (!dc || !dc->device)
        return 0;
    return dc->device->Snapshot(x, y, width, height);
}

ContextKeep* KeptWith(HDC dc) {
    return dc && dc->device ? dc->keep : nullptr;
}

ContextKeep* KeepWith(HDC dc, std::unique_ptr<ContextKeep> keep) {
    if (!dc || !dc->device)
        return nullptr;
    delete dc->keep;
    dc->keep = keep.release();
    return dc->keep;
}

std::uint64_t NewSnapshotId() {
    static std::atomic<std::uint64_t> last{0};
    // Ids start at 1, since 0 means no snapshot.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace softgdi
