// The objects behind the software GDI's handles. Every GDI object starts with a
// GdiHeader, and the structs are standard-layout, so an HGDIOBJ (void*) can be
// turned back into its header and from there into the object it names.
#pragma once

#include "gdi/SoftGdi.h"
#include "gdi/SoftGdiDevice.h"

#include <cstdint>

namespace softgdi {

struct FontFace;

enum class ObjectKind : std::uint32_t {
    Bitmap = 0x42544D50,
    Pen = 0x50454E30,
    Font = 0x464F4E54,
    Brush = 0x42525348
};

struct GdiHeader {
    ObjectKind kind;
    bool stock;      // stock objects are never freed
    int selectCount; // how many device contexts hold it selected
};

} // namespace softgdi

struct HBITMAP__ {
    softgdi::GdiHeader header;
    int width;
    int height;
    std::uint32_t* bits; // width * height pixels, top-down, 0x00RRGGBB
};

struct HPEN__ {
    softgdi::GdiHeader header;
    int width;
    COLORREF color;
};

struct HBRUSH__ {
    softgdi::GdiHeader header;
    COLORREF color;
};

struct HFONT__ {
    softgdi::GdiHeader header;
    softgdi::FontFace* face; // owned by the face cache, shared between fonts
};

// One SaveDC level: what RestoreDC puts back. Its objects count as selected.
struct SavedDcState {
    HBITMAP__* bitmap;
    HPEN__* pen;
    HFONT__* font;
    HBRUSH__* brush;
    POINT position;
    COLORREF background;
    COLORREF text;
    int backgroundMode;
    SavedDcState* below;
};

struct HDC__ {
    softgdi::PixelTarget target{nullptr, 0, 0}; // first: SetPixel reads it from the header
    HBITMAP__* bitmap = nullptr;                // memory DC: its selected surface
    softgdi::PixelDevice* device = nullptr;     // device DC: the screen (or a stand-in)
    softgdi::ContextKeep* keep = nullptr;       // device DC: its reader's keep, owned
    HPEN__* pen = nullptr;
    HFONT__* font = nullptr;
    HBRUSH__* brush = nullptr;
    POINT position{0, 0};
    COLORREF background = RGB(255, 255, 255);
    COLORREF text = RGB(0, 0, 0);
    int backgroundMode = OPAQUE;
    SavedDcState* saved = nullptr; // the SaveDC stack, latest first
    int savedLevels = 0;
};
