#include "GdiObjects.h"

namespace softgdi {

std::uint64_t DeviceSnapshot(HDC dc, int x, int y, int width, int height) {
    if (!dc || !dc->device)
        return 0;
    return dc->device->Snapshot(x, y, width, height);
}

} // namespace softgdi
