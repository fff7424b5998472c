#pragma once

#include "graphics/PenBrushFont.h"

#include <string_view>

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
