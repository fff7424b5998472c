/*
 * Answers snapshot queries for a device context, on Windows through one registered callback,
 * elsewhere through softgdi.
 */
#include "graphics/SourceSnapshot.h"

#ifdef _WIN32

namespace {
HDC sourceContext = nullptr;
SnapshotSource source = nullptr;
} // namespace

void SetSnapshotSource(HDC dc, SnapshotSource answer) {
    // Clearing the context along with the callback keeps SourceSnapshot from calling a null
    // source.
    sourceContext = answer ? dc : nullptr;
    source = answer;
}

std::uint64_t SourceSnapshot(HDC dc, int x, int y, int width, int height) {
    return dc && dc == sourceContext ? source(x, y, width, height) : 0;
}

#else

#include "gdi/SoftGdiDevice.h"

std::uint64_t SourceSnapshot(HDC dc, int x, int y, int width, int height) {
    return softgdi::DeviceSnapshot(dc, x, y, width, height);
}

#endif
