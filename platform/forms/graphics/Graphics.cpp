/*
 * Implements pens, fonts, canvases, bitmaps and pictures over GDI, with handles and surfaces made
 * on first use. A canvas selects its pen and font just before drawing and puts the context's own
 * objects back when one of them changes, since GDI objects must not be deleted while selected. A
 * bitmap's canvas calls back into the bitmap through HandleNeeded, which makes the surface and
 * runs a pending paint. Content keys travel with the pixels, and TPicture compares them first to
 * save drawing and comparing.
 */
#include "Graphics.h"

#ifndef _WIN32
#include "gdi/SoftGdiDevice.h"
#endif

#include <algorithm>
#include <cstring>

// ---- TPen -------------------------------------------------------------------

TPen::~TPen() {
    DropHandle();
}

void TPen::DropHandle() {
    if (handle_) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
}

void TPen::SetColor(TColor color) {
    if (color == color_)
        return;
    color_ = color;
    // Must come before DropHandle: it makes the canvas deselect the pen, which cannot be deleted
    // while a context holds it. The other setters that drop a handle keep the same order.
    Changed();
    DropHandle();
}

void TPen::SetWidth(int width) {
    if (width == width_)
        return;
    width_ = width;
    Changed();
    DropHandle();
}

HPEN TPen::Handle() const {
    // The pen keeps ownership of the handle. After a failed creation the next call tries again.
    if (!handle_)
        handle_ = CreatePen(PS_SOLID, width_, color_);
    return handle_;
}

// ---- TBrush -----------------------------------------------------------------

void TBrush::SetColor(TColor color) {
    if (color == color_)
        return;
    // There is no handle to drop: RequireFont reads the colour anew for each text call.
    color_ = color;
    Changed();
}

// ---- TFont ------------------------------------------------------------------

TFont::~TFont() {
    DropHandle();
}

void TFont::DropHandle() {
    if (handle_) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
}

void TFont::SetName(std::string name) {
    if (name == name_)
        return;
    name_ = std::move(name);
    Changed();
    DropHandle();
}

void TFont::SetSize(int points) {
    // MulDiv rounds to nearest: 8 points at 96 dpi are 10.67 and become 11 pixels.
    SetHeight(MulDiv(points, pixelsPerInch_, 72));
}

void TFont::SetHeight(int pixels) {
    if (pixels == height_)
        return;
    height_ = pixels;
    Changed();
    DropHandle();
}

void TFont::SetBold(bool bold) {
    if (bold == bold_)
        return;
    bold_ = bold;
    Changed();
    DropHandle();
}

void TFont::SetColor(TColor color) {
    if (color == color_)
        return;
    // The handle stays valid, as a GDI font holds no colour; RequireFont passes it to the context.
    color_ = color;
    Changed();
}

void TFont::SetPixelsPerInch(int dpi) {
    if (dpi == pixelsPerInch_ || dpi <= 0)
        return;
    // Taken before the resolution changes, because Size divides by it. From 96 to 144 dpi, 11
    // pixels read as 8 points and become 16 pixels.
    const int points = Size();
    pixelsPerInch_ = dpi;
    SetSize(points);
}

HFONT TFont::Handle() const {
    if (!handle_) {
        LOGFONTA logfont{};
        logfont.lfHeight = -Height();
        logfont.lfWeight = bold_ ? FW_BOLD : FW_NORMAL;
        logfont.lfCharSet = DEFAULT_CHARSET;
        logfont.lfOutPrecision = OUT_DEFAULT_PRECIS;
        logfont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        // Crisp text: the caption is drawn over pure black-and-white noise.
        logfont.lfQuality = NONANTIALIASED_QUALITY;
        logfont.lfPitchAndFamily = DEFAULT_PITCH;
        // The structure starts zeroed, so copying one character less than the field holds leaves a
        // terminator; longer names are cut.
        std::strncpy(logfont.lfFaceName, name_.c_str(), LF_FACESIZE - 1);
        handle_ = CreateFontIndirectA(&logfont);
    }
    return handle_;
}

// ---- TCanvas ----------------------------------------------------------------

TCanvas::TCanvas(HDC handle) : handle_(handle) {
    // A changed pen or font must be selected again before the next call that uses it.
    pen_.OnChange = [this] { Deselect(); };
    font_.OnChange = [this] { Deselect(); };
}

TCanvas::~TCanvas() {
    // Done in the body because pen_ and font_ are destroyed after it and delete their handles
    // then.
    Deselect();
}

void TCanvas::SetHandle(HDC handle) {
    if (handle == handle_)
        return;
    // The selected flags and saved originals belong to the old context, so they are settled before
    // the handle changes. The canvas does not own either context.
    Deselect();
    handle_ = handle;
}

// Puts the context's original objects back, so that ours can be deleted or replaced.
void TCanvas::Deselect() {
    if (!handle_)
        return;
    if (penSelected_) {
        SelectObject(handle_, originalPen_);
        penSelected_ = false;
    }
    if (fontSelected_) {
        SelectObject(handle_, originalFont_);
        fontSelected_ = false;
    }
}

void TCanvas::RequirePen() {
    // Comes before the test of handle_, since a bitmap's canvas gets its context in this call.
    HandleNeeded(true);
    if (penSelected_ || !handle_)
        return;
    if (HPEN pen = pen_.Handle()) {
        originalPen_ = SelectObject(handle_, pen);
        penSelected_ = true;
    }
}

void TCanvas::RequireFont() {
    HandleNeeded(true);
    if (!handle_)
        return;
    if (!fontSelected_) {
        if (HFONT font = font_.Handle()) {
            originalFont_ = SelectObject(handle_, font);
            fontSelected_ = true;
        }
    }
    // Set on each call, because a brush change does not notify the canvas. OPAQUE fills the text's
    // background with the brush colour.
    SetTextColor(handle_, font_.Color());
    SetBkColor(handle_, brush_.Color());
    SetBkMode(handle_, OPAQUE);
}

void TCanvas::MoveTo(int x, int y) {
    HandleNeeded(true);
    if (handle_)
        MoveToEx(handle_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
    RequirePen();
    if (handle_)
        ::LineTo(handle_, x, y);
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
    RequireFont();
    // The length is passed along, so the text needs no terminator.
    if (handle_)
        ExtTextOutA(handle_, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
}

TColor TCanvas::Pixel(int x, int y) const {
    // Reading makes the surface as drawing does; it changes no pixel.
    const_cast<TCanvas*>(this)->HandleNeeded(false);
    return handle_ ? GetPixel(handle_, x, y) : CLR_INVALID;
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    HandleNeeded(true);
    if (handle_)
        ::SetPixel(handle_, x, y, color);
}

// ---- TBitmap ----------------------------------------------------------------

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
        // Asking for the canvas's Handle counts as drawing, since what is then done to the context
        // cannot be seen from here. The bitmap's own paint is exempt.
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

// Delegates first so that the copy has a canvas tied to itself; Assign then copies the pixels.
TBitmap::TBitmap(const TBitmap& other) : TBitmap() {
    Assign(other);
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this != &other)
        Assign(other);
    return *this;
}

void TBitmap::Release() {
    // The order matters: the canvas gives back pen and font while the context still exists, and
    // the bitmap is deselected before it is deleted.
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
    // An equal size keeps pixels, key and pending paint; any other size drops them all.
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
        // Failure also resets the size to 0, so the bitmap turns empty and Realize does not try
        // again.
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
    // painting_ stops the recursion: paint draws through the canvas, whose HandleNeeded comes back
    // here.
    if (!pendingPaint_ || painting_ || !dc_)
        return;
    const auto paint = std::move(self.pendingPaint_);
    self.pendingPaint_ = nullptr;
    const TContentKey key = key_;
    self.painting_ = true;
    paint(*canvas_);
    self.painting_ = false;
    // Put back because paint may write through the non-const ScanLine, which clears the key even
    // during a paint.
    self.key_ = key;
}

void TBitmap::PaintLater(TContentKey key, std::function<void(TCanvas&)> paint) {
    // An earlier pending paint is dropped without running. Set the size first, as a change of size
    // discards the paint, and keep whatever paint captures alive until the pixels are needed.
    pendingPaint_ = std::move(paint);
    key_ = key;
}

const std::uint32_t* TBitmap::ScanLine(int y) const {
    Realize();
    GdiFlush();
    // 32-bit rows have no padding, so a row is width_ values long. y is not checked and must lie
    // between 0 and Height() - 1.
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
    // Runs the other bitmap's pending paint, if it has one, so that finished pixels are copied.
    const std::uint32_t* source = other.Bits();
    if (source && Bits()) {
        std::copy(source, source + static_cast<std::ptrdiff_t>(width_) * height_, bits_);
        key_ = other.key_;
    } else {
        // The copy did not happen, so the old key could name pixels that are not there.
        key_ = TContentKey{};
    }
}

// ---- TPicture ---------------------------------------------------------------

void TPicture::Assign(const TBitmap& bitmap) {
    // A picture equal to the one shown needs no repaint: while the pointer rests,
    // most ticks bring exactly the frame before, and repainting it 1000 times a
    // second would only cost the window system. A bitmap whose key says so is not
    // even drawn; others are compared pixel by pixel.
    const bool sameSize =
        bitmap.Width() == bitmap_.Width() && bitmap.Height() == bitmap_.Height() && !bitmap.Empty();
    // Tested before any call of Bits, which would run the pending paint. Two unknown keys are
    // equal too, hence the Known test.
    if (sameSize && bitmap.key_.Known() && bitmap.key_ == bitmap_.key_)
        return;
    const bool same =
        sameSize && std::equal(bitmap.Bits(),
                               bitmap.Bits() + static_cast<std::ptrdiff_t>(bitmap.Width()) * bitmap.Height(),
                               bitmap_.Bits());
    if (same) {
        // Equal pixels under another key: taking the new key lets the next bitmap with that key
        // return above, undrawn.
        bitmap_.key_ = bitmap.key_;
        return;
    }
    // Copied before OnChange, so that listeners find the new picture. An empty bitmap gets here
    // each time, even if the picture is empty already.
    bitmap_.Assign(bitmap);
    if (OnChange)
        OnChange();
}
