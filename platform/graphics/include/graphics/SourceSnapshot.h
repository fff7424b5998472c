#pragma once

#include "gdi/Gdi.h"

#include <cstdint>

// The id that a device context's device gives the pixels of a rectangle, when it
// keeps track of changes: the same nonzero id later means the same pixels, and
// no two devices give the same id. 0 when the device cannot tell.
std::uint64_t SourceSnapshot(HDC dc, int x, int y, int width, int height);

#ifdef _WIN32
// The system's contexts know nothing of changes; a memory context whose owner
// does (the screen copy) names the one function that answers for it. nullptr
// takes it back. One context at a time.
using SnapshotSource = std::uint64_t (*)(int x, int y, int width, int height);
void SetSnapshotSource(HDC dc, SnapshotSource source);
#endif
