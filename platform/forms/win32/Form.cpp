#include "PacedPaints.h"
#include "Win32Backend.h"

#include <algorithm>
#include <optional>

using namespace forms_win32;

namespace {

// The program's icon (its MAINICON resource) is set on each window, in the sizes
// of the window's DPI (FormHandle::LoadIcons), rather than once for the class.
const wchar_t* FormClass() {
    static const wchar_t* name = OwnClass(L"TivorelForm");
    return name;
}

// A size from the system metrics at dpi. Where the system cannot tell one for a
// DPI (the call fails with 0), its size at its own DPI, scaled.
int MetricAt(int index, UINT dpi) {
    const int size = GetSystemMetricsForDpi(index, dpi);
    if (size > 0)
        return size;
    const UINT system = GetDpiForSystem();
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(system ? system : 96));
}

struct WindowStyle {
    DWORD style;
    DWORD exStyle;
};

WindowStyle StyleOf(const TForm& form) {
    // Clipping children keeps the form's background fill off the controls.
    DWORD style = WS_CLIPCHILDREN;
    DWORD exStyle = WS_EX_CONTROLPARENT;
    const TBorderIcons icons = form.BorderIcons();
    switch (form.BorderStyle()) {
    case bsNone:
        style |= WS_POPUP;
        break;
    case bsDialog:
        style |= WS_CAPTION;
        exStyle |= WS_EX_DLGMODALFRAME;
        if (icons.Contains(biSystemMenu))
            style |= WS_SYSMENU;
        break;
    case bsSingle:
    case bsSizeable:
        style |= WS_CAPTION;
        if (form.BorderStyle() == bsSizeable)
            style |= WS_THICKFRAME;
        if (icons.Contains(biSystemMenu)) {
            style |= WS_SYSMENU;
            if (icons.Contains(biMinimize))
                style |= WS_MINIMIZEBOX;
            if (icons.Contains(biMaximize))
                style |= WS_MAXIMIZEBOX;
        }
        break;
    }
    if (form.FormStyle() == fsStayOnTop)
        exStyle |= WS_EX_TOPMOST;
    return {style, exStyle};
}

class FormHandle final : public TControlHandle {
  public:
    using TControlHandle::TControlHandle;

    TForm& Form() const { return static_cast<TForm&>(*control); }

    void Create() override {
        const WindowStyle style = StyleOf(Form());
        Attach(CreateWindowExW(style.exStyle, FormClass(), L"", style.style, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleW(nullptr), this));
        dpi_ = window ? GetDpiForWindow(window) : 0;
        if (window)
            paints_.emplace(window, Form());
        SetBackground(backColor);
        LoadIcons();
    }

    ~FormHandle() override {
        // The window lets go of the icons before they are destroyed.
        if (window) {
            SendMessageW(window, WM_SETICON, ICON_BIG, 0);
            SendMessageW(window, WM_SETICON, ICON_SMALL, 0);
        }
        if (largeIcon_)
            DestroyIcon(largeIcon_);
        if (smallIcon_)
            DestroyIcon(smallIcon_);
    }

    // The DPI the window was created at, then the one each WM_DPICHANGED brought;
    // 0 before the window exists.
    UINT FormDpi() const { return dpi_; }

    bool SetParent(TControlPeer*) override { return false; }

    TFormPaints* Paints() override { return paints_ ? &*paints_ : nullptr; }

    void SetVisible(bool visible) override {
        if (window)
            ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
    }

    void PlaceFrame(int, int, int, int, bool) override { Place(); }

    void SetWindowStyle(TFormBorderStyle, TBorderIcons, TFormStyle) override {
        if (!window)
            return;
        const WindowStyle wanted = StyleOf(Form());
        const DWORD visible = GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE;
        SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(wanted.style | visible));
        SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(wanted.exStyle));
        // Topmost is a place in the Z order, not only a style bit.
        SetWindowPos(window, (wanted.exStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        Place();
    }

    void BringToFront(TFormStyle style) override {
        SetWindowPos(window, style == fsStayOnTop ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(window);
    }

    bool HoldsFocus() const override {
        HWND focus = GetFocus();
        return focus && IsChild(window, focus);
    }

    void Shown() override { UpdateWindow(window); }

    void Close() override { SendMessageW(window, WM_CLOSE, 0, 0); }

    // The frame goes to Left, Top on the screen, scaled like every other position
    // to the window's DPI, and is as big as a client area of ClientWidth x
    // ClientHeight at that DPI needs. Where the window already sits at Left, Top
    // it stays: a pixel position that Left, Top were computed from (after a DPI
    // change, or a move by the user) need not come back from them exactly, as at
    // 120 dpi one unit is 1.25 pixels.
    void Place() override {
        if (!window)
            return;
        const UINT dpi = Dpi();
        RECT now{};
        GetWindowRect(window, &now);
        const int left = Unscale(now.left, dpi) == Form().Left() ? now.left : Scale(Form().Left(), dpi);
        const int top = Unscale(now.top, dpi) == Form().Top() ? now.top : Scale(Form().Top(), dpi);
        const SIZE size = FrameSize(dpi);
        SetWindowPos(window, nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        FrameChanged();
    }

    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (paints_ && paints_->Handle(message))
            return true;
        switch (message) {
        case WM_CLOSE:
            return OnClose();
        case WM_ERASEBKGND:
            return OnEraseBackground(reinterpret_cast<HDC>(wParam), result);
        case WM_ACTIVATE:
            return OnActivate(LOWORD(wParam));
        case WM_WINDOWPOSCHANGED:
            FrameChanged();
            return false; // DefWindowProc still sends WM_MOVE and WM_SIZE
        case WM_GETDPISCALEDSIZE:
            // Before a move to a monitor of another DPI: the frame the window
            // will need there, which the suggested rectangle then has.
            *reinterpret_cast<SIZE*>(lParam) = FrameSize(LOWORD(wParam));
            result = TRUE;
            return true;
        case WM_DPICHANGED:
            return OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        case WM_SYSCOLORCHANGE:
            return OnSysColorChange();
        default:
            return HandleChildMessage(message, wParam, lParam, result);
        }
    }

  private:
    // The frame around a client area of ClientWidth x ClientHeight at dpi, for
    // the window's styles.
    SIZE FrameSize(UINT dpi) const {
        RECT frame{0, 0, Scale(Form().ClientWidth(), dpi), Scale(Form().ClientHeight(), dpi)};
        AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                                 static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), dpi);
        return {frame.right - frame.left, frame.bottom - frame.top};
    }

    void FrameChanged() {
        RECT frame{};
        GetWindowRect(window, &frame);
        const UINT dpi = Dpi();
        TFormAccess::FrameChanged(Form(), Unscale(frame.left, dpi), Unscale(frame.top, dpi),
                                  Unscale(frame.right - frame.left, dpi),
                                  Unscale(frame.bottom - frame.top, dpi));
    }

    // Closing hides the window; the form and its controls stay until they are
    // destroyed, and closing the main form ends the application's loop.
    bool OnClose() {
        Form().Hide();
        TFormAccess::Closed(Form());
        return true;
    }

    // Like a dialog, the window gives the focus back to the control that had it.
    bool OnActivate(WORD state) {
        if (state == WA_INACTIVE) {
            HWND focus = GetFocus();
            lastFocus_ = focus && IsChild(window, focus) ? focus : nullptr;
            return false;
        }
        if (lastFocus_ && IsWindow(lastFocus_) && IsChild(window, lastFocus_)) {
            ::SetFocus(lastFocus_);
            return true;
        }
        return false;
    }

    // The window takes the suggested position, which Windows picked on the new
    // monitor, but its own size: exactly the client area at the new DPI in the
    // frame of that DPI (the suggested size may be Windows' proportional guess).
    // Left and Top follow from the position (FrameChanged); the controls take
    // their fonts and places at the new DPI.
    bool OnDpiChanged(UINT dpi, const RECT& suggested) {
        if (dpi == 0)
            return false;
        dpi_ = dpi;
        const SIZE size = FrameSize(dpi);
        SetWindowPos(window, nullptr, suggested.left, suggested.top, size.cx, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        FrameChanged();
        forms_win32::Rescale(Form());
        LoadIcons();
        return true;
    }

    // The large icon (Alt+Tab) and the small one (caption, task bar) in the sizes
    // the window's DPI asks for; each replaces, and destroys, the one before.
    void LoadIcons() {
        const UINT dpi = Dpi();
        SetIcon(ICON_BIG, largeIcon_, MetricAt(SM_CXICON, dpi), MetricAt(SM_CYICON, dpi));
        SetIcon(ICON_SMALL, smallIcon_, MetricAt(SM_CXSMICON, dpi), MetricAt(SM_CYSMICON, dpi));
    }

    void SetIcon(WPARAM kind, HICON& held, int width, int height) {
        // LoadImageW scales the entry nearest in size to exactly width x height.
        auto* icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
        if (!icon)
            return; // a program without the resource keeps the system's icon
        SendMessageW(window, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon));
        if (held)
            DestroyIcon(held);
        held = icon;
    }

    // Sent to top-level windows only, when the user picks other colours (a High
    // Contrast theme, say): the form, its controls and the frame repaint in them.
    bool OnSysColorChange() {
        forms_win32::SystemColorsChanged(Form());
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        return true;
    }

    HWND lastFocus_ = nullptr;
    UINT dpi_ = 0;
    std::optional<PacedPaints> paints_;
    HICON largeIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

} // namespace

namespace forms_win32 {

HWND FormWindowOf(HWND window) {
    HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
    if (!root)
        return nullptr;
    wchar_t name[32] = {};
    GetClassNameW(root, name, 32);
    return std::wstring_view(name) == FormClass() ? root : nullptr;
}

UINT FormDpi(HWND form) {
    if (!form || FormWindowOf(form) != form)
        return 0;
    const auto* handle = static_cast<const FormHandle*>(TControlHandle::Of(form));
    return handle ? handle->FormDpi() : 0;
}

} // namespace forms_win32

std::unique_ptr<TControlPeer> forms_backend::NewFormPeer(TForm& form) {
    return std::make_unique<FormHandle>(&form);
}
