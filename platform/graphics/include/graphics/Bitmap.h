#pragma once

#include "graphics/Canvas.h"

#include <cstdint>
#include <memory>

struct BitmapSurface;

// A 32-bit, top-down bitmap with its own memory device context. Pixels are
// 0x00RRGGBB values, so rows can be handed to a window system as they are. The
// surface is taken when first used, cleared to black: a new one, or one that a
// released bitmap of the same size gave back (see SurfacePool.h).
//
// Copies share one surface until one of them is drawn on, which then takes a
// surface of its own first: handing a picture on, as every tick does, costs no
// copy of its pixels. A shared surface is given back when its last owner lets go.
class TBitmap {
  public:
    TBitmap();
    TBitmap(int width, int height);
    ~TBitmap();
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);

    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    TCanvas& Canvas() { return *canvas_; }

    // Row y of the pixels. Finishes any drawing still queued by the platform first.
    const std::uint32_t* ScanLine(int y) const;
    std::uint32_t* ScanLine(int y);
    const std::uint32_t* Bits() const;

    // For a drawer that sets every pixel before any is read: gives the bitmap a
    // surface of its own without clearing it or copying pixels it shared, so
    // until then its pixels are undefined (a reused surface holds what an
    // earlier bitmap drew). Keeps a surface it has to itself as it is.
    void DiscardPixels();

    // Takes other's size and pixels (sharing them; see above).
    void Assign(const TBitmap& other);
    // True when both show the very same surface, so their pixels are equal
    // without looking at them.
    bool SharesPixelsWith(const TBitmap& other) const;

  private:
    class BitmapCanvas;

    void Release();
    // Makes the surface if there is none yet. A const bitmap may do it: a new
    // surface is black, as one not yet made reads.
    void MakeSurface() const;
    // Before a write: a surface of its own, with the pixels it shared.
    void Unshare();
    const std::uint32_t* ReadBits() const;

    // The canvas writes the surface's memory only while no other bitmap shares it.
    void ForgetCanvasMemory() const;

    int width_ = 0;
    int height_ = 0;
    mutable std::shared_ptr<BitmapSurface> surface_;
    std::unique_ptr<TCanvas> canvas_;
};
