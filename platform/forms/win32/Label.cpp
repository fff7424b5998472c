#include "Win32Backend.h"

using namespace forms_win32;

namespace {

// What the label's caption measures in its font, in pixels: the width of the
// text and the height of a line. An empty caption measures as a blank, so the
// label does not vanish.
SIZE MeasureText(HFONT font, std::string_view caption) {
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

    void Create() override {
        CreateChild(L"STATIC", WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0);
        RealizeFont();
    }

    TTextExtent Measure(std::string_view caption) override {
        if (!window || !font)
            return {};
        const bool resized = MeasureCaption(caption);
        const UINT dpi = Dpi();
        return {true, resized, Unscale(measured_.cx, dpi), Unscale(measured_.cy, dpi)};
    }

    // An auto-sized label is as big as its text at this DPI, exactly: scaling its
    // size from 96 dpi could cut off the last column of the text.
    SIZE PixelSize(UINT dpi) const override {
        if (Label().AutoSize() && measured_.cx > 0 && measuredDpi_ == dpi)
            return measured_;
        return TControlHandle::PixelSize(dpi);
    }

    void FontRealized() override { TLabelAccess::FontChanged(Label()); }

    // The system's label paints a new text on the spot, within WM_SETTEXT. The
    // text is stored as any window's (screen readers and GetWindowText have it
    // at once); its paint waits for the form's pace like every other, which the
    // caption asked for (TLabel::SetCaption).
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message != WM_SETTEXT)
            return false;
        result = DefWindowProcW(window, message, wParam, lParam);
        return true;
    }

  private:
    // True when the size differs from the last one measured.
    bool MeasureCaption(std::string_view caption) {
        const SIZE before = measured_;
        const UINT beforeDpi = measuredDpi_;
        measuredDpi_ = Dpi();
        measured_ = MeasureText(font, caption);
        return measured_.cx != before.cx || measured_.cy != before.cy || measuredDpi_ != beforeDpi;
    }

    SIZE measured_{};
    UINT measuredDpi_ = 0;
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewLabelPeer(TLabel& label) {
    return std::make_unique<LabelHandle>(&label);
}
