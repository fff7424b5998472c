// The one pixel layout all of the program's bitmaps share: 32 bits a pixel,
// 0x00RRGGBB, rows from the top down, so that a row's memory is the row on the
// screen.
#pragma once

#include "gdi/Gdi.h"

inline BITMAPINFO TopDownBitmapInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}
