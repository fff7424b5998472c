#include "graphics/PenBrushFont.h"

#include "HandleCache.h"

#include <cstring>
#include <type_traits>

namespace {

// What makes a pen. The colour is the resolved one, so a pen of a system colour
// gets a new handle once the desktop's colour changes.
struct PenKey {
    int style;
    int width;
    COLORREF color;
    bool operator==(const PenKey&) const = default;
};

// What makes a font: all of it is in the LOGFONT, which is zeroed before it is
// filled, so equal fonts compare equal byte for byte.
struct FontKey {
    LOGFONTA logfont;
    bool operator==(const FontKey& other) const {
        return std::memcmp(&logfont, &other.logfont, sizeof logfont) == 0;
    }
};
static_assert(std::has_unique_object_representations_v<LOGFONTA>, "no padding to compare");

// A few of each: a frame uses two pens and one font. Never destroyed, so that
// pens and fonts let go during the program's exit still find their store.
HandleCache<PenKey, HPEN>& Pens() {
    static auto* pens = new HandleCache<PenKey, HPEN>(
        8, [](const PenKey& key) { return CreatePen(key.style, key.width, key.color); });
    return *pens;
}

HandleCache<FontKey, HFONT>& Fonts() {
    static auto* fonts =
        new HandleCache<FontKey, HFONT>(4, [](const FontKey& key) { return CreateFontIndirectA(&key.logfont); });
    return *fonts;
}

} // namespace

// ---- TPen -------------------------------------------------------------------

TPen::~TPen() {
    DropHandle();
}

void TPen::DropHandle() {
    if (handle_) {
        Pens().Release(handle_);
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
        handle_ = Pens().Acquire({PS_SOLID, width_, ColorToRGB(color_)});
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
        Fonts().Release(handle_);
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
        FontKey key{};
        LOGFONTA& logfont = key.logfont;
        logfont.lfHeight = -Height();
        logfont.lfWeight = bold_ ? FW_BOLD : FW_NORMAL;
        logfont.lfCharSet = DEFAULT_CHARSET;
        logfont.lfOutPrecision = OUT_DEFAULT_PRECIS;
        logfont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        // Crisp text: the caption is drawn over pure black-and-white noise.
        logfont.lfQuality = NONANTIALIASED_QUALITY;
        logfont.lfPitchAndFamily = DEFAULT_PITCH;
        std::strncpy(logfont.lfFaceName, name_.c_str(), LF_FACESIZE - 1);
        handle_ = Fonts().Acquire(key);
    }
    return handle_;
}
