// The colours and the drawing tools of a canvas: pen, brush and font. Pen and font
// take their GDI object when first asked for it and again after any change, from
// a small process-wide store keyed by what makes the object, so equal pens (and
// fonts) share one handle and a frame made every tick makes none.
#pragma once

#include "gdi/Gdi.h"

#include <functional>
#include <string>

using TColor = COLORREF;

inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clWhite = RGB(255, 255, 255);

// A system colour names one of the desktop's colours instead of holding an RGB:
// the marker in the top byte, the system's colour index (COLOR_BTNFACE, ...) in
// the low byte. It stays a name until ColorToRGB turns it into the desktop's
// colour of the moment, right where it is drawn, so a window follows the user's
// theme (High Contrast among them) when it is repainted.
inline constexpr TColor clSystemColor = 0xFF000000;
// The 3-D face of dialogs and buttons (COLOR_BTNFACE) and the text in windows
// (COLOR_WINDOWTEXT).
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clWindowText = clSystemColor | 8;

// A system colour as the desktop has it now (GetSysColor on Windows; elsewhere
// Windows' classic values: 240, 240, 240 for the face, black for text).
TColor SystemColorToRGB(TColor color);
// The RGB that color shows as now: a plain colour as it is, a system colour as
// the desktop has it. Inline, as a plain colour is the common case.
inline TColor ColorToRGB(TColor color) {
    return (color & 0xFF000000) == clSystemColor ? SystemColorToRGB(color) : color;
}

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
