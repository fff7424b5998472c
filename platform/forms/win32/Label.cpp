#include "Win32Backend.h"

using namespace forms_win32;

namespace {

// What the label's caption measures in its font, in pixels: the width of the
// text and the height of a line. An empty caption measures as a blank, so the
// label does not vanish.
SIZE Measure(HFONT font, std::string_view caption) {
    // Measuring needs no window: a memory context of the screen's kind will do.
    thread_local HDC measuring = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(measuring, font);
    const std::wstring text = caption.empty() ? std::wstring(L" ") : Widen(caption);
    SIZE extent{};
    GetTextExtentPoint32W(measuring, text.c_str(), static_cast<int>(text.size()), &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(measuring, &metrics);
    SelectObject(measuring, previous);
    return {extent.cx, metrics.tmHeight};
}

class LabelHandle final : public TControlHandle {
  public:
    using TControlHandle::TControlHandle;

    TLabel& Label() const { return static_cast<TLabel&>(*control); }

    // An auto-sized label is as big as its text at this DPI, exactly: scaling its
    // size from 96 dpi could cut off the last column of the text.
    SIZE PixelSize(UINT dpi) const override {
        if (Label().AutoSize() && measured_.cx > 0 && measuredDpi_ == dpi)
            return measured_;
        return TControlHandle::PixelSize(dpi);
    }

    void FontRealized() override;

    // True when the size differs from the last one measured.
    bool MeasureCaption() {
        const SIZE before = measured_;
        const UINT beforeDpi = measuredDpi_;
        measuredDpi_ = Dpi();
        measured_ = Measure(font, Label().Caption());
        return measured_.cx != before.cx || measured_.cy != before.cy || measuredDpi_ != beforeDpi;
    }

    SIZE Measured() const { return measured_; }

  private:
    SIZE measured_{};
    UINT measuredDpi_ = 0;
};

} // namespace

struct TLabelAccess {
    static void FontChanged(TLabel& label) { label.AdjustSize(); }
};

void LabelHandle::FontRealized() {
    TLabelAccess::FontChanged(Label());
}

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner, std::make_unique<LabelHandle>(this)) {
    Handle().CreateChild(L"STATIC", WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0);
    Handle().RealizeFont();
}

TLabel::~TLabel() = default;

void TLabel::SetCaption(std::string_view caption) {
    // The readouts are set on every tick, mostly to the text they already show.
    if (caption == caption_)
        return;
    caption_ = caption;
    SetWindowTextW(Handle().window, Widen(caption_).c_str());
    AdjustSize();
}

void TLabel::SetAutoSize(bool autoSize) {
    if (autoSize == autoSize_)
        return;
    autoSize_ = autoSize;
    AdjustSize();
}

void TLabel::AdjustSize() {
    auto& handle = static_cast<LabelHandle&>(Handle());
    if (!autoSize_ || !handle.window || !handle.font)
        return;
    const bool resized = handle.MeasureCaption();
    const UINT dpi = handle.Dpi();
    const SIZE size = handle.Measured();
    const int width = Unscale(size.cx, dpi);
    const int height = Unscale(size.cy, dpi);
    // Most new readouts are as wide as the old ones: then the window stays as it is.
    if (!resized && width == Width() && height == Height())
        return;
    UpdateBounds(Left(), Top(), width, height);
    ApplyBounds();
}
