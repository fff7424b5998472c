#include "core/MagnifierFrame.h"

#include "NoisePixels.h"
#include "WrapArithmetic.h"
#include "core/NoiseRandom.h"

#include "gdi/SoftGdiDevice.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace {

void DrawOutline(TCanvas& canvas, const RingSquare& o) {
    canvas.Pen().SetColor(o.white ? clWhite : clBlack);
    canvas.MoveTo(o.left, o.top);
    canvas.LineTo(o.right, o.top);
    canvas.LineTo(o.right, o.bottom);
    canvas.LineTo(o.left, o.bottom);
    canvas.LineTo(o.left, o.top);
}

// White (r <= 50) or black, chosen without a branch: a coin flip is the worst
// case for branch prediction.
constexpr TColor NoiseColor(std::uint8_t r) {
    return clWhite * static_cast<TColor>(r < NoiseWhiteBelow);
}

// The last enlargement of a screen context whose source the context could name;
// see ComposeEnlarged. The context keeps it, so each context has its own and it
// goes when the context does.
struct LastEnlargement final : softgdi::ContextKeep {
    std::uint64_t snapshot = 0;
    int left = 0;
    int top = 0;
    TBitmap frame;
};

} // namespace

std::uint64_t ClockSeed() {
    static std::atomic<std::uint64_t> counter{0};
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(now) ^
           (counter.fetch_add(1, std::memory_order_relaxed) * 0xD1B54A32D192ED03ull);
}

MagnifierFrame::MagnifierFrame() : TBitmap(FrameWidth, FrameHeight) {
    TFont& font = Canvas().Font();
    font.SetName("Courier New");
    font.SetSize(10);
    font.SetBold(true);
    font.SetColor(clBlack);
}

void ComposeEnlarged(MagnifierFrame& frame, HDC screen, TPoint pointer) {
    const int left = WrapSubtract(pointer.X, SourceOffsetX);
    const int top = WrapSubtract(pointer.Y, SourceOffsetY);
    // The enlargement covers the whole frame, so it is known by its source pixels
    // and where they are. When the screen names those pixels as it did for the
    // last enlargement at the same place (a pointer at rest over a still screen),
    // this frame is that one: it takes the kept frame's surface and draws
    // nothing. Ticks run on one thread; ids are never reused, by any screen.
    const std::uint64_t snapshot = softgdi::DeviceSnapshot(screen, left, top, SourceWidth, SourceHeight);
    auto* last = dynamic_cast<LastEnlargement*>(softgdi::KeptWith(screen));
    if (last && snapshot != 0 && snapshot == last->snapshot && left == last->left && top == last->top) {
        frame.Assign(last->frame);
        return;
    }
    // The frame's surface stays cleared first: a copy that fails (no screen, a
    // desktop that cannot be read) sets no pixel, and on Windows a source
    // partly off the screen context's bitmap may leave its part of the frame
    // as it was.
    StretchBlt(frame.Canvas().Handle(), 0, 0, FrameWidth, FrameHeight, screen, left, top, SourceWidth,
               SourceHeight, SRCCOPY);
    for (const RingSquare& outline : RingSquares)
        DrawOutline(frame.Canvas(), outline);
    // Only a context whose pixels can be named gets a keep, on its first named
    // source: a memory context's never are.
    if (!last && snapshot != 0)
        last = static_cast<LastEnlargement*>(softgdi::KeepWith(screen, std::make_unique<LastEnlargement>()));
    if (!last)
        return;
    last->snapshot = snapshot;
    last->left = left;
    last->top = top;
    if (snapshot != 0)
        last->frame.Assign(frame);
    else
        last->frame.SetSize(0, 0);
}

void ComposeNoise(MagnifierFrame& frame) {
    ComposeNoise(frame, ClockSeed());
}

void ComposeNoise(MagnifierFrame& frame, std::uint64_t seed) {
    // The frame's draws are made in one go, in the order the pixels take them:
    // drawn one at a time, the generator's bookkeeping would cost more than the
    // pixel.
    std::uint8_t draws[FrameWidth * FrameHeight];
    NoiseRandom(seed).Below100(draws, sizeof draws);
    // Every pixel is set below, so the frame's surface need not be cleared first.
    frame.DiscardPixels();
    // Through the canvas, which writes the frame's memory: no call into the
    // system for a pixel, and rows at a time where it is memory. The run ends
    // before the caption is drawn.
    TCanvas& canvas = frame.Canvas();
    const TCanvas::PixelRun pixels = canvas.BeginPixels();
    if (pixels.Bits() && pixels.Width() == FrameWidth && pixels.Height() == FrameHeight) {
        SetNoisePixels(draws, pixels.Bits(), pixels.Width());
    } else {
        const std::uint8_t* draw = draws;
        for (int x = 0; x < FrameWidth; ++x)
            for (int y = 0; y < FrameHeight; ++y)
                pixels.SetPixel(x, y, NoiseColor(*draw++));
    }
    canvas.TextOut(NoiseCaptionX, NoiseCaptionY, NoiseCaption);
}
