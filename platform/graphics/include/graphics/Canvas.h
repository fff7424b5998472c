#pragma once

#include "graphics/PenBrushFont.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// A drawing surface over a device context. Pen, brush and font are selected into
// the context lazily, right before the call that needs them.
//
// Over a memory bitmap of its own, SetPixel writes the bitmap's memory instead of
// calling the system: the noise view sets every pixel of a frame, and on Windows
// each SetPixel would be a trip to the kernel. GDI may still be
// drawing what it was given through this canvas (lines, text, anything drawn
// through Handle()), so the first direct write after such drawing finishes it
// (GdiFlush). Drawing later through a context kept from an earlier Handle() is
// not seen: ask for Handle() again before drawing with it.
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
        direct_ = {};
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
    // Inline, as the noise view calls it for every pixel: a write to memory when
    // the canvas may write it directly, else through the context.
    void SetPixel(int x, int y, TColor color) {
        const Memory m = direct_;
        if (StoreInside(m.bits, m.Width(), m.Height(), x, y, PixelOf(ColorToRGB(color)))) [[likely]]
            return;
        // What the slow way leaves for the next pixel is stored here, from what it
        // returns: so a loop over pixels knows it without reading it back.
        direct_ = SetPixelSlowly(x, y, color);
    }

    // A run of SetPixel calls with nothing else drawn on the canvas, nor done
    // with its bitmap, until the last of them: the canvas is readied once (its
    // bitmap's surface made and unshared, GDI's drawing finished), and then each
    // pixel over memory is a store. The noise view sets a frame's pixels this way.
    // (Through TCanvas::SetPixel each pixel may have to ready the canvas, and the
    // compiler must then assume that any pixel changed the memory and its extents;
    // the run holds them as its own, so a loop down a column keeps them in
    // registers.)
    class PixelRun {
      public:
        void SetPixel(int x, int y, TColor color) const {
            if (StoreInside(bits_, width_, height_, x, y, PixelOf(ColorToRGB(color)))) [[likely]]
                return;
            if (!bits_)
                SetThroughContext(dc_, x, y, color);
        }

        // The memory the run writes, for a drawer that sets whole rows at once:
        // top-down rows of Width() pixels, 0x00RRGGBB. nullptr when the pixels go
        // through the context.
        std::uint32_t* Bits() const { return bits_; }
        std::size_t Width() const { return width_; }
        std::size_t Height() const { return height_; }

      private:
        friend class TCanvas;
        PixelRun(std::uint32_t* bits, std::size_t width, std::size_t height, HDC dc)
            : bits_(bits), width_(width), height_(height), dc_(dc) {}
        std::uint32_t* bits_; // nullptr: no memory, pixels go through dc_
        std::size_t width_;
        std::size_t height_;
        HDC dc_;
    };
    PixelRun BeginPixels();

  protected:
    // The memory under the context, for SetPixel to write: the owner's own
    // (shared with no other bitmap), top-down rows of 0x00RRGGBB. nullptr when
    // there is none or it may not be written.
    void SetMemory(std::uint32_t* bits, int width, int height);

    // Called before anything uses the context, so that whoever owns the canvas can
    // make it (or bring it up to date) first; forDrawing is false for reads.
    virtual void HandleNeeded(bool forDrawing) { (void)forDrawing; }

  private:
    // Pixel memory and its extents, small enough to come back from a call in two
    // registers. The extents are one 64-bit word (width low, height high) and not
    // int on purpose: a store through bits could alias an int, and the compiler
    // would then reload them for every pixel.
    struct Memory {
        std::uint32_t* bits = nullptr;
        std::uint64_t extents = 0;
        static Memory Of(std::uint32_t* bits, int width, int height) {
            return {bits, static_cast<std::uint32_t>(width) |
                              std::uint64_t{static_cast<std::uint32_t>(height)} << 32};
        }
        std::size_t Width() const { return static_cast<std::size_t>(extents & 0xFFFF'FFFFu); }
        std::size_t Height() const { return static_cast<std::size_t>(extents >> 32); }
    };

    // Writes the pixel into memory of width x height pixels when (x, y) lies in
    // it, with one test a pixel, as in the software GDI's SetPixel: a column
    // outside the memory has no rows, and the row count depends on x alone, so a
    // loop down a column works it out once. Memory of no width has no columns.
    static bool StoreInside(std::uint32_t* bits, std::size_t width, std::size_t height, int x, int y,
                            std::uint32_t pixel) {
        const std::size_t rows = height & (0 - static_cast<std::size_t>(static_cast<std::size_t>(x) < width));
        if (static_cast<std::size_t>(y) >= rows) [[unlikely]]
            return false;
        bits[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = pixel;
        return true;
    }

    // 0x00BBGGRR to the memory's 0x00RRGGBB; the top byte comes out zero.
    static constexpr std::uint32_t PixelOf(TColor rgb) { return __builtin_bswap32(rgb << 8); }
    // Sets the pixel that SetPixel could not write directly; returns direct_ as it
    // is now.
    Memory SetPixelSlowly(int x, int y, TColor color);
    static void SetThroughContext(HDC dc, int x, int y, TColor color);
    // Readies the memory for direct writes; false when there is none.
    bool ReadyMemory();
    void RequirePen();
    void RequireFont();
    void Deselect();

    HDC handle_ = nullptr;
    Memory memory_;
    // memory_ while no GDI drawing through the canvas may be pending, else empty:
    // what SetPixel writes without a call.
    Memory direct_;
    TPen pen_;
    TBrush brush_;
    TFont font_;
    bool penSelected_ = false;
    bool fontSelected_ = false;
    HGDIOBJ originalPen_ = nullptr;
    HGDIOBJ originalFont_ = nullptr;
};
