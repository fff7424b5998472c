/*
 * Implements GDI calls over plain pixel memory: handles point to structs, and drawing writes
 * straight into the selected bitmap's pixels. A context has one object of each kind selected,
 * starting with the stock ones, and Swap keeps the select counts that DeleteObject checks before
 * freeing; SaveDC levels count as selections too. A context made by CreateDeviceDC can be read by
 * GetPixel and StretchBlt, but the drawing calls refuse it. Pixels are 0x00RRGGBB while a COLORREF
 * has red in its low byte, so colours are swapped on the way in and out.
 */
#include "gdi/SoftGdi.h"

#include "FontFace.h"
#include "GdiObjects.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

using softgdi::GdiHeader;
using softgdi::ObjectKind;
using softgdi::SwapRedBlue;

// SetPixel, inline in the header, finds the surface by reading a context as its
// first member.
static_assert(std::is_standard_layout_v<HDC__> && offsetof(HDC__, target) == 0);

namespace {

// A memory DC starts out with a 1 x 1 surface, as on Windows, so drawing into a
// fresh context is harmless.
HBITMAP__* StockBitmap() {
    static std::uint32_t pixel = 0;
    static HBITMAP__ bitmap{{ObjectKind::Bitmap, true, 0}, 1, 1, &pixel};
    return &bitmap;
}

HPEN__* StockBlackPen() {
    static HPEN__ pen{{ObjectKind::Pen, true, 0}, 1, RGB(0, 0, 0)};
    return &pen;
}

HBRUSH__* StockWhiteBrush() {
    static HBRUSH__ brush{{ObjectKind::Brush, true, 0}, RGB(255, 255, 255)};
    return &brush;
}

HFONT__* StockSystemFont() {
    // Its face is looked up on first use, so contexts that never draw text never
    // start fontconfig.
    static HFONT__ font{{ObjectKind::Font, true, 0}, nullptr};
    return &font;
}

GdiHeader* HeaderOf(HGDIOBJ object) {
    return static_cast<GdiHeader*>(object);
}

bool Inside(const HBITMAP__* b, int x, int y) {
    return x >= 0 && y >= 0 && x < b->width && y < b->height;
}

// Replaces what *slot holds and keeps the select counts right; returns the old one.
template <typename T> HGDIOBJ Swap(T*& slot, T* object) {
    // Reselecting the object already in the slot lowers and raises the same count and so changes
    // nothing. Only a context under construction has an empty slot; object itself must not be
    // null.
    T* previous = slot;
    if (previous)
        --previous->header.selectCount;
    ++object->header.selectCount;
    slot = object;
    return previous;
}

// The inline SetPixel sees a memory DC's bitmap only through the context's
// target, so every change of bitmap goes through here.
HGDIOBJ SelectBitmap(HDC dc, HBITMAP__* bitmap) {
    HGDIOBJ previous = Swap(dc->bitmap, bitmap);
    dc->target = softgdi::PixelTarget{bitmap->bits, bitmap->width, bitmap->height};
    return previous;
}

// Reads sourceWidth x sourceHeight pixels at (x, y) of a context's surface or
// device into out; cells outside it are black.
void ReadSource(HDC source, int x, int y, int width, int height, std::uint32_t* out) {
    if (source->device) {
        source->device->ReadRect(x, y, width, height, out, width);
        return;
    }
    const HBITMAP__* b = source->bitmap;
    for (int row = 0; row < height; ++row) {
        std::uint32_t* dst = out + static_cast<std::ptrdiff_t>(row) * width;
        const long long sy = static_cast<long long>(y) + row;
        if (sy < 0 || sy >= b->height) {
            std::fill(dst, dst + width, 0u);
            continue;
        }
        for (int col = 0; col < width; ++col) {
            const long long sx = static_cast<long long>(x) + col;
            dst[col] = (sx < 0 || sx >= b->width) ? 0u : b->bits[sy * b->width + sx];
        }
    }
}

// Nearest source index for destination index i when n source cells span m
// destination cells, sampling each destination cell at its centre.
int NearestSource(long long i, long long n, long long m) {
    // Doubling both sides keeps the half-cell offset in whole numbers. Shrinking 4 cells to 2
    // picks sources 1 and 3; stretching 2 to 4 picks 0, 0, 1, 1. For 0 <= i < m the result stays
    // within 0..n-1.
    return static_cast<int>(((2 * i + 1) * n) / (2 * m));
}

// Counts creations only: deleting an object does not lower it, and stock objects are not in it.
// Relaxed order is enough for a bare count.
std::atomic<std::size_t> objectsMade{0};

void CountMade() {
    objectsMade.fetch_add(1, std::memory_order_relaxed);
}

// Drops the latest saved level, letting go of the objects it held.
void PopSaved(HDC dc) {
    // The caller makes sure a level exists. The counts raised by SaveDC are undone here, so an
    // object held only by this level can be deleted again.
    SavedDcState* top = dc->saved;
    --top->bitmap->header.selectCount;
    --top->pen->header.selectCount;
    --top->font->header.selectCount;
    --top->brush->header.selectCount;
    dc->saved = top->below;
    --dc->savedLevels;
    delete top;
}

softgdi::FontFace* FaceOf(HFONT__* font) {
    // Only the stock font can have no face, since CreateFontIndirectA refuses to make one without.
    // The result may still be nullptr when no font is found, and the next call then looks again.
    if (!font->face && font == StockSystemFont())
        font->face = softgdi::FindFace("sans-serif", -13, FW_NORMAL);
    return font->face;
}

} // namespace

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    // Rounds half away from zero, as Windows does.
    const long long product = static_cast<long long>(number) * numerator;
    // Half the divisor is added to the magnitude and the sign put back afterwards, so both signs
    // round alike: -7 * 1 / 2 takes (7 + 1) / 2 = 4 and gives -4. The 64-bit product cannot
    // overflow for int operands.
    const long long magnitude = (std::llabs(product) + std::llabs(static_cast<long long>(denominator)) / 2) /
                                std::llabs(static_cast<long long>(denominator));
    const long long result = ((product < 0) != (denominator < 0)) ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(result);
}

HDC CreateCompatibleDC(HDC) {
    auto* dc = new (std::nothrow) HDC__;
    if (!dc)
        return nullptr;
    SelectBitmap(dc, StockBitmap());
    Swap(dc->pen, StockBlackPen());
    Swap(dc->brush, StockWhiteBrush());
    Swap(dc->font, StockSystemFont());
    CountMade();
    return dc;
}

std::size_t softgdi::ObjectsMade() {
    return objectsMade.load(std::memory_order_relaxed);
}

namespace softgdi {
HDC CreateDeviceDC(PixelDevice* device) {
    if (!device)
        return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc) {
        // The stock bitmap stays selected so that SaveDC and DeleteDC can keep counts as for any
        // context; only the target is emptied, leaving the inline SetPixel no surface to find.
        dc->device = device;
        dc->target = softgdi::PixelTarget{nullptr, 0, 0};
    }
    return dc;
}

void DeleteDeviceDC(HDC dc) {
    DeleteDC(dc);
}
} // namespace softgdi

BOOL DeleteDC(HDC dc) {
    if (!dc)
        return FALSE;
    // Saved levels hold counts of their own; without unwinding them their objects could never be
    // deleted. Selected objects and the device outlive the context, and only the keep is freed
    // with it.
    while (dc->saved)
        PopSaved(dc);
    --dc->bitmap->header.selectCount;
    --dc->pen->header.selectCount;
    --dc->brush->header.selectCount;
    --dc->font->header.selectCount;
    delete dc->keep;
    delete dc;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared first, so that a caller finds nullptr here after any failure below.
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Only what the program uses: 32-bit, uncompressed, top-down.
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight >= 0 ||
        h.biPlanes != 1)
        return nullptr;
    const long long width = h.biWidth;
    // Widened before negating, since the most negative 32-bit height has no positive int. The cap
    // of 2^28 pixels, 1 GiB, also ensures that both sizes fit an int when narrowed below.
    const long long height = -static_cast<long long>(h.biHeight);
    if (width * height > (1LL << 28))
        return nullptr;
    auto* pixels = new (std::nothrow) std::uint32_t[static_cast<size_t>(width * height)]();
    if (!pixels)
        return nullptr;
    auto* bitmap = new (std::nothrow)
        HBITMAP__{{ObjectKind::Bitmap, false, 0}, static_cast<int>(width), static_cast<int>(height), pixels};
    if (!bitmap) {
        delete[] pixels;
        return nullptr;
    }
    if (bits)
        *bits = pixels;
    CountMade();
    return bitmap;
}

// Returns the object that was selected before, which the caller puts back before deleting its own.
// The kind in the header picks the slot, and nullptr means nothing changed.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object)
        return nullptr;
    switch (HeaderOf(object)->kind) {
    case ObjectKind::Bitmap:
        if (dc->device)
            return nullptr; // a device's surface is the device itself
        return SelectBitmap(dc, static_cast<HBITMAP__*>(object));
    case ObjectKind::Pen:
        return Swap(dc->pen, static_cast<HPEN__*>(object));
    case ObjectKind::Font:
        return Swap(dc->font, static_cast<HFONT__*>(object));
    case ObjectKind::Brush:
        return Swap(dc->brush, static_cast<HBRUSH__*>(object));
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object)
        return FALSE;
    GdiHeader* header = HeaderOf(object);
    if (header->stock)
        return TRUE;
    // Saved levels count as well, so an object can be refused after it has been deselected if a
    // SaveDC level still holds it. Refusal frees nothing, and the call can be repeated later.
    if (header->selectCount > 0)
        return FALSE; // still selected somewhere: deleting it would leave the DC dangling
    switch (header->kind) {
    case ObjectKind::Bitmap: {
        auto* bitmap = static_cast<HBITMAP__*>(object);
        delete[] bitmap->bits;
        delete bitmap;
        return TRUE;
    }
    case ObjectKind::Pen:
        delete static_cast<HPEN__*>(object);
        return TRUE;
    case ObjectKind::Font:
        delete static_cast<HFONT__*>(object);
        return TRUE;
    case ObjectKind::Brush:
        delete static_cast<HBRUSH__*>(object);
        return TRUE;
    }
    return FALSE;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // Only solid one-pixel pens are rendered; anything else is refused rather than
    // drawn differently from Windows.
    if (style != PS_SOLID || width > 1)
        return nullptr;
    // A width of 0 is a one-pixel pen in GDI, so 1 is stored either way; the mask drops the byte
    // above the colour.
    auto* pen = new (std::nothrow) HPEN__{{ObjectKind::Pen, false, 0}, 1, color & 0xFFFFFF};
    if (pen)
        CountMade();
    return pen;
}

HFONT CreateFontIndirectA(const LOGFONTA* logfont) {
    if (!logfont)
        return nullptr;
    // A name that fills all LF_FACESIZE bytes has no terminator, so the length is bounded.
    std::string name(logfont->lfFaceName, strnlen(logfont->lfFaceName, LF_FACESIZE));
    softgdi::FontFace* face = softgdi::FindFace(name, logfont->lfHeight, logfont->lfWeight);
    if (!face)
        return nullptr;
    // The face is borrowed from the cache, so deleting the font leaves it for the next one of the
    // same description.
    auto* font = new (std::nothrow) HFONT__{{ObjectKind::Font, false, 0}, face};
    if (font)
        CountMade();
    return font;
}

int GetDeviceCaps(HDC dc, int index) {
    if (!dc)
        return 0;
    switch (index) {
    case LOGPIXELSX:
        return dc->device ? dc->device->Dpi() : 96;
    case HORZRES:
        return dc->device ? dc->device->Width() : dc->bitmap->width;
    case VERTRES:
        return dc->device ? dc->device->Height() : dc->bitmap->height;
    default:
        return 0;
    }
}

BOOL GdiFlush() {
    return TRUE;
}

int SaveDC(HDC dc) {
    if (!dc)
        return 0;
    auto* state =
        new (std::nothrow) SavedDcState{dc->bitmap,     dc->pen,  dc->font,           dc->brush, dc->position,
                                        dc->background, dc->text, dc->backgroundMode, dc->saved};
    if (!state)
        return 0;
    // The level becomes a second holder of each object, so selecting another one in the context
    // does not free these for deletion.
    ++dc->bitmap->header.selectCount;
    ++dc->pen->header.selectCount;
    ++dc->font->header.selectCount;
    ++dc->brush->header.selectCount;
    dc->saved = state;
    return ++dc->savedLevels;
}

BOOL RestoreDC(HDC dc, int saved) {
    if (!dc)
        return FALSE;
    // A negative number counts back from the latest level: with 3 levels, -1 is 3 and -3 is 1.
    // Zero gives level 0 and fails the check below.
    const int level = saved < 0 ? dc->savedLevels + 1 + saved : saved;
    if (level < 1 || level > dc->savedLevels)
        return FALSE;
    while (dc->savedLevels > level)
        PopSaved(dc);
    const SavedDcState& state = *dc->saved;
    // A device context has no bitmap to switch, and SelectBitmap would give it a target.
    if (!dc->device)
        SelectBitmap(dc, state.bitmap);
    Swap(dc->pen, state.pen);
    Swap(dc->font, state.font);
    Swap(dc->brush, state.brush);
    dc->position = state.position;
    dc->background = state.background;
    dc->text = state.text;
    dc->backgroundMode = state.backgroundMode;
    // Last, because state refers into the level that this frees.
    PopSaved(dc);
    return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    if (!dc)
        return CLR_INVALID;
    if (dc->device) {
        std::uint32_t pixel = 0;
        return dc->device->ReadRect(x, y, 1, 1, &pixel, 1) ? SwapRedBlue(pixel & 0xFFFFFF) : CLR_INVALID;
    }
    const HBITMAP__* b = dc->bitmap;
    if (!Inside(b, x, y))
        return CLR_INVALID;
    // Masking off the unused top byte keeps a colour from ever equalling CLR_INVALID, which has
    // all bits set.
    return SwapRedBlue(b->bits[static_cast<std::ptrdiff_t>(y) * b->width + x] & 0xFFFFFF);
}

BOOL StretchBlt(HDC dest, int destX, int destY, int destWidth, int destHeight, HDC source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
    if (!dest || !source || dest->device || rop != SRCCOPY)
        return FALSE;
    // Mirroring (negative extents) is not needed by the program and not rendered.
    if (destWidth < 0 || destHeight < 0 || sourceWidth < 0 || sourceHeight < 0)
        return FALSE;
    if (destWidth == 0 || destHeight == 0 || sourceWidth == 0 || sourceHeight == 0)
        return TRUE;
    if (static_cast<long long>(sourceWidth) * sourceHeight > (1LL << 26))
        return FALSE;

    // The source is copied whole before a destination pixel is written, so a bitmap can be
    // stretched onto itself, overlaps included.
    std::vector<std::uint32_t> pixels(static_cast<size_t>(sourceWidth) * sourceHeight);
    ReadSource(source, sourceX, sourceY, sourceWidth, sourceHeight, pixels.data());

    HBITMAP__* b = dest->bitmap;
    // Only the part on the destination surface is walked; the sums are 64-bit since a position
    // plus a width can pass the int limit.
    const long long x0 = std::max<long long>(destX, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(destX) + destWidth, b->width);
    const long long y0 = std::max<long long>(destY, 0);
    const long long y1 = std::min<long long>(static_cast<long long>(destY) + destHeight, b->height);
    if (x0 >= x1 || y0 >= y1)
        return TRUE;

    std::vector<int> columns(static_cast<size_t>(x1 - x0));
    // Measured from destX, not from the clipped x0, so cutting off the left edge does not shift
    // the picture: 8 source columns on 4 at destX -2 start with x = 0, i = 2, source column 5.
    for (long long x = x0; x < x1; ++x)
        columns[static_cast<size_t>(x - x0)] = NearestSource(x - destX, sourceWidth, destWidth);
    // Destination rows that sample the same source row are identical: build the
    // first of them and copy it to the rest.
    int builtFrom = -1;
    const std::uint32_t* built = nullptr;
    for (long long y = y0; y < y1; ++y) {
        const int sourceRow = NearestSource(y - destY, sourceHeight, destHeight);
        std::uint32_t* dstRow = b->bits + y * b->width + x0;
        if (sourceRow == builtFrom) {
            std::copy(built, built + (x1 - x0), dstRow);
            continue;
        }
        const std::uint32_t* srcRow = pixels.data() + static_cast<std::ptrdiff_t>(sourceRow) * sourceWidth;
        for (size_t i = 0; i < columns.size(); ++i)
            dstRow[i] = srcRow[columns[i]];
        builtFrom = sourceRow;
        // Points into the destination itself, whose finished row is copied to the next ones that
        // repeat it.
        built = dstRow;
    }
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    if (!dc || dc->device)
        return FALSE;
    // Bresenham from the current position; the end point itself is not drawn, so
    // the segments of a closed figure meet without drawing a corner twice.
    long long cx = dc->position.x;
    long long cy = dc->position.y;
    const long long ex = x;
    const long long ey = y;
    const long long dx = std::llabs(ex - cx);
    const long long dy = -std::llabs(ey - cy);
    const int sx = cx < ex ? 1 : -1;
    const int sy = cy < ey ? 1 : -1;
    // Steps in x and y are decided separately from the error, so a diagonal step takes both. From
    // (0,0) to (3,1) dx is 3, dy is -1 and error starts at 2: the pixels drawn are (0,0), (1,0)
    // and (2,1).
    long long error = dx + dy;
    HBITMAP__* b = dc->bitmap;
    const std::uint32_t ink = SwapRedBlue(dc->pen->color);
    while (cx != ex || cy != ey) {
        if (cx >= 0 && cy >= 0 && cx < b->width && cy < b->height)
            b->bits[cy * b->width + cx] = ink;
        const long long twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            cx += sx;
        }
        if (twice <= dx) {
            error += dx;
            cy += sy;
        }
    }
    dc->position = POINT{x, y};
    return TRUE;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->background;
    dc->background = color & 0xFFFFFF;
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->text;
    dc->text = color & 0xFFFFFF;
    return previous;
}

int SetBkMode(HDC dc, int mode) {
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    int previous = dc->backgroundMode;
    dc->backgroundMode = mode;
    return previous;
}

namespace {

// Half-open: the right column and bottom row are not filled. value is already a pixel, not a
// COLORREF. clip narrows the box before the surface does, and an empty result, or one turned
// inside out, draws nothing.
void FillRect(HBITMAP__* b, long long left, long long top, long long right, long long bottom,
              const RECT* clip, std::uint32_t value) {
    if (clip) {
        left = std::max<long long>(left, clip->left);
        top = std::max<long long>(top, clip->top);
        right = std::min<long long>(right, clip->right);
        bottom = std::min<long long>(bottom, clip->bottom);
    }
    left = std::max<long long>(left, 0);
    top = std::max<long long>(top, 0);
    right = std::min<long long>(right, b->width);
    bottom = std::min<long long>(bottom, b->height);
    if (left >= right || top >= bottom)
        return;
    // One row filled, the others copied from it: a copy is a run of wide moves.
    std::uint32_t* first = b->bits + top * b->width + left;
    std::fill(first, first + (right - left), value);
    for (long long y = top + 1; y < bottom; ++y)
        std::copy(first, first + (right - left), b->bits + y * b->width + left);
}

} // namespace

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* dx) {
    if (!dc || dc->device || (count > 0 && !text))
        return FALSE;
    softgdi::FontFace* face = FaceOf(dc->font);
    if (!face)
        return FALSE;
    HBITMAP__* b = dc->bitmap;
    const RECT* clip = (options & ETO_CLIPPED) ? rect : nullptr;
    const std::uint32_t background = SwapRedBlue(dc->background);
    if ((options & ETO_OPAQUE) && rect)
        FillRect(b, rect->left, rect->top, rect->right, rect->bottom, nullptr, background);

    // Text sits with its cell's top-left corner at (x, y).
    long long penX = x;
    const long long baseline = static_cast<long long>(y) + face->ascent;
    // The background of the whole string goes down before any ink, so a glyph that reaches over
    // its neighbour's cell is not wiped out by it.
    if (dc->backgroundMode == OPAQUE) {
        long long width = 0;
        for (UINT i = 0; i < count; ++i)
            width += dx ? dx[i] : face->GlyphFor(static_cast<unsigned char>(text[i])).advance;
        FillRect(b, x, y, x + width, static_cast<long long>(y) + face->Height(), clip, background);
    }
    const std::uint32_t ink = SwapRedBlue(dc->text);
    for (UINT i = 0; i < count; ++i) {
        const softgdi::Glyph& glyph = face->GlyphFor(static_cast<unsigned char>(text[i]));
        const long long glyphX = penX + glyph.left;
        // With y = 10, ascent 12 and a glyph top of 9, the baseline is 22 and the first bitmap row
        // lands on 13.
        const long long glyphY = baseline - glyph.top;
        for (const softgdi::InkRun& run : glyph.runs) {
            const long long py = glyphY + run.row;
            if (py < 0 || py >= b->height || (clip && (py < clip->top || py >= clip->bottom)))
                continue;
            long long left = std::max<long long>(glyphX + run.begin, 0);
            long long right = std::min<long long>(glyphX + run.end, b->width);
            if (clip) {
                left = std::max<long long>(left, clip->left);
                right = std::min<long long>(right, clip->right);
            }
            if (left < right)
                std::fill(b->bits + py * b->width + left, b->bits + py * b->width + right, ink);
        }
        penX += dx ? dx[i] : glyph.advance;
    }
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
    if (!dc || !size || count < 0 || (count > 0 && !text) || !FaceOf(dc->font))
        return FALSE;
    softgdi::FontFace* face = FaceOf(dc->font);
    // Adds the same advances that ExtTextOutA uses without dx, so the measured box matches the
    // background it fills. An empty string has width 0 but full height.
    long long width = 0;
    for (int i = 0; i < count; ++i)
        width += face->GlyphFor(static_cast<unsigned char>(text[i])).advance;
    size->cx = static_cast<LONG>(std::min<long long>(width, std::numeric_limits<LONG>::max()));
    size->cy = face->Height();
    return TRUE;
}
