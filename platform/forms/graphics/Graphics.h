// The forms layer's graphics classes: a bitmap with its drawing surface, the pen,
// brush and font of that surface, and the picture that an image control shows.
// They sit on the GDI interface only, so they are the same on every platform and
// can be used without any window system.
#pragma once

#include "gdi/Gdi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using TColor = COLORREF;

inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clWhite = RGB(255, 255, 255);
// The classic 3-D face colour of dialogs and buttons.
inline constexpr TColor clBtnFace = RGB(240, 240, 240);
inline constexpr TColor clWindowText = RGB(0, 0, 0);

enum class TFontStyle : unsigned { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

class TGraphicsObject {
  public:
    virtual ~TGraphicsObject() = default;
    // Called when a property changes, so the owning canvas drops the stale handle.
    std::function<void()> OnChange;

  protected:
    void Changed() const {
        if (OnChange)
            OnChange();
    }
};

class TPen : public TGraphicsObject {
  public:
    TPen() = default;
    ~TPen() override;
    TPen(const TPen&) = delete;
    TPen& operator=(const TPen&) = delete;

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    void SetWidth(int width);
    HPEN Handle() const;

  private:
    void DropHandle();
    TColor color_ = clBlack;
    int width_ = 1;
    mutable HPEN handle_ = nullptr;
};

class TBrush : public TGraphicsObject {
  public:
    TColor Color() const { return color_; }
    void SetColor(TColor color);

  private:
    TColor color_ = clWhite;
};

class TFont : public TGraphicsObject {
  public:
    TFont() = default;
    ~TFont() override;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name);
    // Size in points at PixelsPerInch; Height is the same size in pixels (the
    // character height, as GDI's negative lfHeight gives it). Setting either sets both.
    int Size() const { return MulDiv(height_, 72, pixelsPerInch_); }
    void SetSize(int points);
    int Height() const { return height_; }
    void SetHeight(int pixels);
    bool Bold() const { return bold_; }
    void SetBold(bool bold);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int PixelsPerInch() const { return pixelsPerInch_; }
    // Keeps the size in points, so the pixel height follows the new resolution.
    void SetPixelsPerInch(int dpi);
    HFONT Handle() const;

  private:
    void DropHandle();
    std::string name_ = "Tahoma";
    int height_ = 11; // 8 points at 96 dpi
    bool bold_ = false;
    TColor color_ = clWindowText;
    int pixelsPerInch_ = 96;
    mutable HFONT handle_ = nullptr;
};

// A drawing surface over a device context. Pen, brush and font are selected into
// the context lazily, right before the call that needs them.
class TCanvas {
  public:
    explicit TCanvas(HDC handle = nullptr);
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // The context, for drawing on it directly; a bitmap's canvas makes its
    // surface when first asked.
    HDC Handle() {
        HandleNeeded(true);
        return handle_;
    }
    void SetHandle(HDC handle);

    TPen& Pen() { return pen_; }
    TBrush& Brush() { return brush_; }
    TFont& Font() { return font_; }

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void TextOut(int x, int y, std::string_view text);
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

  protected:
    // Called before anything uses the context, so that whoever owns the canvas can
    // make it (or bring it up to date) first; forDrawing is false for reads.
    virtual void HandleNeeded(bool forDrawing) { (void)forDrawing; }

  private:
    void RequirePen();
    void RequireFont();
    void Deselect();

    HDC handle_ = nullptr;
    TPen pen_;
    TBrush brush_;
    TFont font_;
    bool penSelected_ = false;
    bool fontSelected_ = false;
    HGDIOBJ originalPen_ = nullptr;
    HGDIOBJ originalFont_ = nullptr;
};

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

// What an image control shows. Assigning a bitmap takes a copy of it, so the
// caller may release its bitmap right after; OnChange fires when what is shown
// changes.
class TPicture {
  public:
    void Assign(const TBitmap& bitmap);
    const TBitmap& Bitmap() const { return bitmap_; }
    std::function<void()> OnChange;

  private:
    TBitmap bitmap_;
};
