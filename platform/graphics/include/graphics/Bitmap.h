#pragma once

#include "graphics/Canvas.h"

#include <cstdint>
#include <functional>
#include <memory>

// Names what a bitmap's pixels were made from, where that is known: two bitmaps
// of one size with equal known keys hold equal pixels.
struct TContentKey {
    std::uint64_t source = 0; // 0: not known
    std::uint64_t detail = 0;
    bool Known() const { return source != 0; }
    bool operator==(const TContentKey&) const = default;
};

// The id that a device context's device gives the pixels of a rectangle, when it
// keeps track of changes (see TContentKey); 0 when it does not.
std::uint64_t SourceSnapshot(HDC dc, int x, int y, int width, int height);

// A 32-bit, top-down bitmap with its own memory device context. Pixels are
// 0x00RRGGBB values, so rows can be handed to a window system as they are. The
// surface is made when first used, cleared to black.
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

    void Assign(const TBitmap& other);

    // Replaces the whole picture by what paint draws, which must set every pixel,
    // and names the result key. paint runs only when the pixels are first needed:
    // a picture that already shows key takes this bitmap without it ever running.
    void PaintLater(TContentKey key, std::function<void(TCanvas&)> paint);
    // Known only while the pixels are what the key names: drawing on the canvas
    // forgets it.
    TContentKey ContentKey() const { return key_; }

  private:
    class BitmapCanvas;
    friend class TPicture;

    void Release();
    // Makes the surface and runs a pending paint; a const bitmap does it too, as
    // its pixels are the same either way.
    void Realize() const;
    void MakeSurface();

    int width_ = 0;
    int height_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ originalBitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    std::unique_ptr<TCanvas> canvas_;
    TContentKey key_;
    std::function<void(TCanvas&)> pendingPaint_;
    bool painting_ = false;
};
