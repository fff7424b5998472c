#include "graphics/Canvas.h"

TCanvas::TCanvas(HDC handle) : handle_(handle) {
    // A changed pen or font must be selected again before the next call that uses it.
    pen_.OnChange = [this] { Deselect(); };
    font_.OnChange = [this] { Deselect(); };
}

TCanvas::~TCanvas() {
    Deselect();
}

void TCanvas::SetHandle(HDC handle) {
    if (handle == handle_)
        return;
    Deselect();
    handle_ = handle;
    memory_ = {};
    direct_ = {};
}

void TCanvas::SetMemory(std::uint32_t* bits, int width, int height) {
    const Memory memory = bits && width > 0 && height > 0 ? Memory::Of(bits, width, height) : Memory{};
    if (memory.bits == memory_.bits && memory.extents == memory_.extents)
        return;
    memory_ = memory;
    // New memory is written only after the next flush.
    direct_ = {};
}

// Puts the context's original objects back, so that ours can be deleted or replaced.
void TCanvas::Deselect() {
    if (!handle_)
        return;
    if (penSelected_) {
        SelectObject(handle_, originalPen_);
        penSelected_ = false;
    }
    if (fontSelected_) {
        SelectObject(handle_, originalFont_);
        fontSelected_ = false;
    }
}

void TCanvas::RequirePen() {
    HandleNeeded(true);
    if (penSelected_ || !handle_)
        return;
    if (HPEN pen = pen_.Handle()) {
        originalPen_ = SelectObject(handle_, pen);
        penSelected_ = true;
    }
}

void TCanvas::RequireFont() {
    HandleNeeded(true);
    if (!handle_)
        return;
    if (!fontSelected_) {
        if (HFONT font = font_.Handle()) {
            originalFont_ = SelectObject(handle_, font);
            fontSelected_ = true;
        }
    }
    // Every time: a system colour may have changed since the last text.
    SetTextColor(handle_, ColorToRGB(font_.Color()));
    SetBkColor(handle_, ColorToRGB(brush_.Color()));
    SetBkMode(handle_, OPAQUE);
}

void TCanvas::MoveTo(int x, int y) {
    HandleNeeded(true);
    if (handle_)
        MoveToEx(handle_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
    RequirePen();
    direct_ = {};
    if (handle_)
        ::LineTo(handle_, x, y);
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
    RequireFont();
    direct_ = {};
    if (handle_)
        ExtTextOutA(handle_, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
}

TColor TCanvas::Pixel(int x, int y) const {
    // Reading makes the surface as drawing does; it changes no pixel.
    const_cast<TCanvas*>(this)->HandleNeeded(false);
    return handle_ ? GetPixel(handle_, x, y) : CLR_INVALID;
}

bool TCanvas::ReadyMemory() {
    HandleNeeded(true);
    if (!memory_.bits)
        return false;
    if (!direct_.bits) {
        GdiFlush();
        direct_ = memory_;
    }
    return true;
}

// The first pixel after drawing through GDI, one outside the memory, or one on a
// canvas without memory of its own (a window's).
TCanvas::Memory TCanvas::SetPixelSlowly(int x, int y, TColor color) {
    if (!ReadyMemory()) {
        SetThroughContext(handle_, x, y, color);
        return direct_;
    }
    StoreInside(direct_.bits, direct_.Width(), direct_.Height(), x, y, PixelOf(ColorToRGB(color)));
    return direct_;
}

void TCanvas::SetThroughContext(HDC dc, int x, int y, TColor color) {
    if (dc)
        ::SetPixel(dc, x, y, ColorToRGB(color));
}

TCanvas::PixelRun TCanvas::BeginPixels() {
    if (!ReadyMemory())
        return {nullptr, 0, 0, handle_};
    return {direct_.bits, direct_.Width(), direct_.Height(), handle_};
}
