#include "graphics/Bitmap.h"

#ifndef _WIN32
#include "gdi/SoftGdiDevice.h"
#endif

#include <algorithm>

std::uint64_t SourceSnapshot(HDC dc, int x, int y, int width, int height) {
#ifdef _WIN32
    // The system's screen context says nothing about what changed.
    (void)dc, (void)x, (void)y, (void)width, (void)height;
    return 0;
#else
    return softgdi::DeviceSnapshot(dc, x, y, width, height);
#endif
}

// A bitmap's canvas: the surface is made, and a pending paint run, before anyone
// draws; drawing other than that paint makes the content key unknown.
class TBitmap::BitmapCanvas final : public TCanvas {
  public:
    explicit BitmapCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}

  protected:
    void HandleNeeded(bool forDrawing) override {
        bitmap_.Realize();
        if (forDrawing && !bitmap_.painting_)
            bitmap_.key_ = TContentKey{};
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
    if (dc_) {
        SelectObject(dc_, originalBitmap_);
        DeleteDC(dc_);
        dc_ = nullptr;
    }
    if (bitmap_) {
        DeleteObject(bitmap_);
        bitmap_ = nullptr;
    }
    bits_ = nullptr;
    width_ = 0;
    height_ = 0;
    key_ = TContentKey{};
    pendingPaint_ = nullptr;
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

void TBitmap::MakeSurface() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = dc_ ? CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bitmap_ || !bits) {
        Release();
        return;
    }
    // The platform hands out a new surface cleared to black.
    bits_ = static_cast<std::uint32_t*>(bits);
    originalBitmap_ = SelectObject(dc_, bitmap_);
    canvas_->SetHandle(dc_);
}

void TBitmap::Realize() const {
    auto& self = const_cast<TBitmap&>(*this);
    if (!dc_ && width_ > 0 && height_ > 0)
        self.MakeSurface();
    if (!pendingPaint_ || painting_ || !dc_)
        return;
    const auto paint = std::move(self.pendingPaint_);
    self.pendingPaint_ = nullptr;
    const TContentKey key = key_;
    self.painting_ = true;
    paint(*canvas_);
    self.painting_ = false;
    self.key_ = key;
}

void TBitmap::PaintLater(TContentKey key, std::function<void(TCanvas&)> paint) {
    pendingPaint_ = std::move(paint);
    key_ = key;
}

const std::uint32_t* TBitmap::ScanLine(int y) const {
    Realize();
    GdiFlush();
    return bits_ + static_cast<std::ptrdiff_t>(y) * width_;
}

std::uint32_t* TBitmap::ScanLine(int y) {
    // Whoever writes the pixels through the rows knows what they hold, not the key.
    Realize();
    key_ = TContentKey{};
    GdiFlush();
    return bits_ + static_cast<std::ptrdiff_t>(y) * width_;
}

const std::uint32_t* TBitmap::Bits() const {
    Realize();
    GdiFlush();
    return bits_;
}

void TBitmap::Assign(const TBitmap& other) {
    if (this == &other)
        return;
    SetSize(other.width_, other.height_);
    pendingPaint_ = nullptr; // every pixel is about to be replaced
    const std::uint32_t* source = other.Bits();
    if (source && Bits()) {
        std::copy(source, source + static_cast<std::ptrdiff_t>(width_) * height_, bits_);
        key_ = other.key_;
    } else {
        key_ = TContentKey{};
    }
}
