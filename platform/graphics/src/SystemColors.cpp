// System colours to RGB: the desktop's colour of the moment on Windows, fixed
// values elsewhere, where no desktop theme is read.
#include "graphics/PenBrushFont.h"

#ifdef _WIN32

namespace {

constexpr int IndexOf(TColor color) {
    return static_cast<int>(color & 0xFF);
}

} // namespace

static_assert(IndexOf(clBtnFace) == COLOR_BTNFACE && IndexOf(clWindowText) == COLOR_WINDOWTEXT);

TColor SystemColorToRGB(TColor color) {
    return GetSysColor(IndexOf(color));
}

#else

TColor SystemColorToRGB(TColor color) {
    // Only the system colours named in PenBrushFont.h exist here.
    return color == clBtnFace ? RGB(240, 240, 240) : clBlack;
}

#endif
