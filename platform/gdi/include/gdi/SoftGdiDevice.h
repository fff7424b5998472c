// How a pixel source that is not a memory bitmap (the screen, a test's fake screen)
// becomes a device context. Such a context can be read with GetPixel and be the
// source of StretchBlt/BitBlt; drawing into it fails.
//
// With the software GDI the context reads the device whenever it is read. On
// Windows the system's GDI reads the context, which knows nothing of devices of
// ours: there the context is a memory context holding what ShowDeviceArea last
// read of the device, at the device's coordinates.
#pragma once

#include "gdi/Gdi.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace softgdi {

class PixelDevice {
  public:
    virtual ~PixelDevice() = default;

    // Copies the width x height rectangle whose top-left corner is (x, y) into dst,
    // one 0x00RRGGBB value per pixel, rows dstStride pixels apart. Cells outside the
    // device come out black. Returns false when any requested cell could not be
    // read (outside the device, or the device is gone).
    virtual bool ReadRect(int x, int y, int width, int height, std::uint32_t* dst,
                          std::ptrdiff_t dstStride) = 0;

    // Resolution for GetDeviceCaps(LOGPIXELSX/Y) and size for HORZRES/VERTRES.
    virtual int Dpi() const { return 96; }
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Names the pixels that ReadRect would give for this rectangle now, so that a
    // reader can tell it has seen them before without reading them: the same
    // nonzero value later means the same pixels. Ids come from NewSnapshotId, so
    // no two devices give the same one. 0 means the device cannot tell, which is
    // always safe.
    virtual std::uint64_t Snapshot(int x, int y, int width, int height) {
        (void)x, (void)y, (void)width, (void)height;
        return 0;
    }
};

// A device context over device; the context does not own the device, which must
// outlive it. Release it with DeleteDeviceDC.
HDC CreateDeviceDC(PixelDevice* device);
void DeleteDeviceDC(HDC dc);

// The id of the pixels a device context from CreateDeviceDC gives for the
// rectangle (the device's Snapshot for what the context holds); 0 for any other
// context.
std::uint64_t DeviceSnapshot(HDC dc, int x, int y, int width, int height);

// A snapshot id never handed out before in this process, by any device.
std::uint64_t NewSnapshotId();

// What a reader of a context from CreateDeviceDC keeps with the context from one
// read to the next: it is about that context's pixels (the magnifier keeps its
// last enlargement of them), so it lives and goes with the context.
class ContextKeep {
  public:
    virtual ~ContextKeep() = default;
};
// The keep of a context from CreateDeviceDC; nullptr until KeepWith gives it one,
// and for any other context.
ContextKeep* KeptWith(HDC dc);
// Gives the context its keep, freeing the one it had, and returns it. A context
// not from CreateDeviceDC keeps nothing: keep is freed and nullptr returned.
ContextKeep* KeepWith(HDC dc, std::unique_ptr<ContextKeep> keep);

#ifdef _WIN32
// Reads the rectangle of the device into the context, unless the device names
// its pixels as those the context already holds there. What lies outside the
// rectangle reads as nothing (GetPixel gives CLR_INVALID); so does all of it when
// the device could not be read.
void ShowDeviceArea(HDC dc, int left, int top, int width, int height);
#endif

} // namespace softgdi
