/*
 * Implements copy-on-write pixels: copies hold one reference-counted surface, and a bitmap about
 * to be written takes its own first. Drawing arrives through the canvas, whose HandleNeeded makes
 * the surface, unshares it and only then offers its memory for direct writes. Wherever a surface
 * is swapped or dropped, the canvas lets go of its context beforehand, so its pen and font are
 * deselected while the surface is still held.
 */
#include "graphics/Bitmap.h"

#include "SurfacePool.h"

#include <algorithm>

// A bitmap's canvas: the surface is made, or unshared, before anyone draws, and
// then the canvas may write its memory directly.
class TBitmap::BitmapCanvas final : public TCanvas {
  public:
    explicit BitmapCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}

    void ForgetMemory() { SetMemory(nullptr, 0, 0); }

  protected:
    void HandleNeeded(bool forDrawing) override {
        bitmap_.MakeSurface();
        if (!forDrawing)
            return;
        bitmap_.Unshare();
        if (const BitmapSurface* surface = bitmap_.surface_.get())
            SetMemory(surface->bits, surface->width, surface->height);
    }

  private:
    TBitmap& bitmap_;
};

TBitmap::TBitmap() : canvas_(std::make_unique<BitmapCanvas>(*this)) {}

TBitmap::TBitmap(int width, int height) : TBitmap() {
    SetSize(width, height);
}

TBitmap::~TBitmap() {
    Release();
}

TBitmap::TBitmap(const TBitmap& other) : TBitmap() {
    Assign(other);
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this != &other)
        Assign(other);
    return *this;
}

void TBitmap::Release() {
    canvas_->SetHandle(nullptr);
    surface_.reset();
    width_ = 0;
    height_ = 0;
}

void TBitmap::SetSize(int width, int height) {
    if (width == width_ && height == height_)
        return;
    Release();
    if (width <= 0 || height <= 0)
        return;
    width_ = width;
    height_ = height;
}

void TBitmap::MakeSurface() const {
    if (!surface_ && width_ > 0 && height_ > 0)
        surface_ = TakeSurface(width_, height_);
    // An unchanged context makes this a no-op, so repeated calls keep the selected pen and the
    // canvas's direct memory.
    canvas_->SetHandle(surface_ ? surface_->dc : nullptr);
}

void TBitmap::Unshare() {
    if (!surface_ || surface_.use_count() == 1)
        return;
    // Taken while the shared surface is still held, as that is the source of the copy. If none is
    // to be had, the bitmap keeps its size without a surface, and the next MakeSurface tries
    // again.
    std::shared_ptr<BitmapSurface> own = TakeSurface(width_, height_);
    const std::uint32_t* shared = ReadBits();
    if (own)
        std::copy(shared, shared + static_cast<std::ptrdiff_t>(width_) * height_, own->bits);
    canvas_->SetHandle(nullptr);
    surface_ = std::move(own);
    canvas_->SetHandle(surface_ ? surface_->dc : nullptr);
}

void TBitmap::DiscardPixels() {
    if (width_ <= 0 || height_ <= 0 || (surface_ && surface_.use_count() == 1))
        return;
    canvas_->SetHandle(nullptr);
    surface_ = TakeSurface(width_, height_, SurfacePixels::Undefined);
    canvas_->SetHandle(surface_ ? surface_->dc : nullptr);
}

const std::uint32_t* TBitmap::ReadBits() const {
    if (!surface_)
        return nullptr;
    GdiFlush();
    return surface_->bits;
}

const std::uint32_t* TBitmap::ScanLine(int y) const {
    MakeSurface();
    const std::uint32_t* bits = ReadBits();
    // y must lie in 0 to Height() - 1; at width 100, row 2 starts at pixel 200.
    return bits ? bits + static_cast<std::ptrdiff_t>(y) * width_ : nullptr;
}

std::uint32_t* TBitmap::ScanLine(int y) {
    MakeSurface();
    Unshare();
    if (!surface_)
        return nullptr;
    GdiFlush();
    return surface_->bits + static_cast<std::ptrdiff_t>(y) * width_;
}

const std::uint32_t* TBitmap::Bits() const {
    MakeSurface();
    return ReadBits();
}

void TBitmap::Assign(const TBitmap& other) {
    if (this == &other)
        return;
    SetSize(other.width_, other.height_);
    // A bitmap that was never drawn on has its surface made now, so that both
    // share it rather than each making a black one of its own.
    other.MakeSurface();
    canvas_->SetHandle(nullptr);
    surface_ = other.surface_;
    // Without this, other's canvas could go on storing pixels inline, never reaching HandleNeeded,
    // and change both bitmaps. Its next SetPixel now takes the slow way, which unshares first.
    other.ForgetCanvasMemory();
}

void TBitmap::ForgetCanvasMemory() const {
    static_cast<BitmapCanvas&>(*canvas_).ForgetMemory();
}

bool TBitmap::SharesPixelsWith(const TBitmap& other) const {
    // Two bitmaps without surfaces give false, even at equal size.
    return surface_ && surface_ == other.surface_ && width_ == other.width_ && height_ == other.height_;
}
