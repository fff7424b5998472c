#include "graphics/PenBrushFont.h"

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
    if (!handle_)
        handle_ = CreatePen(PS_SOLID, width_, ColorToRGB(color_));
    return handle_;
}

// ---- TBrush -----------------------------------------------------------------

void TBrush::SetColor(TColor color) {
    if (color == color_)
        return;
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
    color_ = color;
    Changed();
}

void TFont::SetPixelsPerInch(int dpi) {
    if (dpi == pixelsPerInch_ || dpi <= 0)
        return;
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
        std::strncpy(logfont.lfFaceName, name_.c_str(), LF_FACESIZE - 1);
        handle_ = CreateFontIndirectA(&logfont);
    }
    return handle_;
}
