// How a pixel source that is not a memory bitmap (the screen, a test's fake screen)
// becomes a device context of the software GDI. Such a context can be read with
// GetPixel and be the source of StretchBlt/BitBlt; drawing into it fails.
#pragma once

#include "gdi/SoftGdi.h"

#include <cstddef>
#include <cstdint>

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
};

// A device context over device; the context does not own the device, which must
// outlive it. Release it with DeleteDC.
HDC CreateDeviceDC(PixelDevice* device);

} // namespace softgdi
