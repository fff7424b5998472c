// Software GDI: the subset of the Windows graphics calls that Tivorel uses, with
// their types, constants and pixel rules, rendered into memory. Only what the
// program needs is here; every call behaves as its Windows namesake does for the
// arguments the program passes, and fails (returns 0 / CLR_INVALID) otherwise.
//
// Surfaces are 32-bit DIB sections, top-down, one DWORD per pixel laid out as
// 0x00RRGGBB (blue in the lowest byte in memory), exactly as on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using INT = int;
using BOOL = int;
using CHAR = char;
using LPCSTR = const char*;
using LPVOID = void*;
using HANDLE = void*;
using COLORREF = DWORD;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct SIZE {
    LONG cx;
    LONG cy;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// Handles are opaque pointers; GDI objects share one base so that SelectObject and
// DeleteObject can take any of them, as HGDIOBJ does on Windows.
struct HDC__;
struct HWND__;
using HDC = HDC__*;
using HWND = HWND__*;
using HGDIOBJ = void*;
struct HBITMAP__;
struct HPEN__;
struct HFONT__;
struct HBRUSH__;
using HBITMAP = HBITMAP__*;
using HPEN = HPEN__*;
using HFONT = HFONT__*;
using HBRUSH = HBRUSH__*;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Raster operations
inline constexpr DWORD SRCCOPY = 0x00CC0020;

// Pen styles
inline constexpr int PS_SOLID = 0;

// Background modes
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Device capabilities
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int LOGPIXELSX = 88;

// Bitmaps
inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // negative: top-down rows
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// Fonts
inline constexpr int LF_FACESIZE = 32;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr BYTE DEFAULT_PITCH = 0;

struct LOGFONTA {
    LONG lfHeight; // negative: character (em) height in pixels; positive: cell height
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};

// ExtTextOut options
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

int MulDiv(int number, int numerator, int denominator);

HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HPEN CreatePen(int style, int width, COLORREF color);
HFONT CreateFontIndirectA(const LOGFONTA* logfont);
int GetDeviceCaps(HDC hdc, int index);
BOOL GdiFlush();
// Saves the context's state (selected objects, position, colours, modes) on a
// stack; returns its level, 1 for the first. RestoreDC brings back a saved level
// (a negative one counts back from the latest) and drops it and those above.
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int saved);

namespace softgdi {

// 0x00BBGGRR <-> 0x00RRGGBB; the top byte comes out zero. Shifting first lets the
// compiler drop a mask of the top byte that the caller may have applied.
constexpr std::uint32_t SwapRedBlue(std::uint32_t c) {
    return __builtin_bswap32(c << 8);
}

// The surface SetPixel draws into. It sits at the very start of every device
// context so that SetPixel can be inlined into per-pixel loops: the noise frame
// sets 24,700 pixels one call at a time. A context over a device has no surface
// of its own (0 x 0), so every SetPixel on it fails the bounds test, as it must.
// The extents are not int on purpose: a store through bits could alias an int,
// and the compiler would then reload them for every pixel.
struct PixelTarget {
    std::uint32_t* bits;
    std::ptrdiff_t width;
    std::ptrdiff_t height;
};

// What a null context draws into: nothing.
inline constexpr PixelTarget NoPixelTarget{nullptr, 0, 0};

} // namespace softgdi

namespace softgdi {

// How many contexts, bitmaps, pens and fonts this process has made so far, so a
// test can tell that steady work makes none.
std::size_t ObjectsMade();

} // namespace softgdi

COLORREF GetPixel(HDC hdc, int x, int y);

inline COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    // Before the bounds test, next to where the caller made the colour, so the
    // compiler can fold the swap into that: for black or white it vanishes.
    const std::uint32_t pixel = softgdi::SwapRedBlue(color);
    // The target is read whole and unconditionally, null context or not, so that
    // a loop over pixels reads it once rather than once a pixel.
    const auto address = reinterpret_cast<std::uintptr_t>(hdc);
    const softgdi::PixelTarget target = *reinterpret_cast<const softgdi::PixelTarget*>(
        address + (address == 0) * reinterpret_cast<std::uintptr_t>(&softgdi::NoPixelTarget));
    // One test a pixel: a column outside the surface has no rows. The row count
    // depends on x alone, so a loop down a column works it out once.
    const std::size_t rows =
        static_cast<std::size_t>(target.height) &
        (0 - static_cast<std::size_t>(static_cast<std::size_t>(x) < static_cast<std::size_t>(target.width)));
    if (static_cast<std::size_t>(y) >= rows)
        return CLR_INVALID;
    target.bits[y * target.width + x] = pixel;
    return color & 0xFFFFFF;
}
BOOL StretchBlt(HDC dest, int destX, int destY, int destWidth, int destHeight, HDC source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC hdc, int x, int y);

COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF SetTextColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* dx);
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size);
