#include "Win32Backend.h"

#include <algorithm>

using namespace forms_win32;

struct TFormAccess {
    static void FrameChanged(TForm& form, const RECT& frame, UINT dpi) {
        form.UpdateBounds(frame.left, frame.top, Unscale(frame.right - frame.left, dpi),
                          Unscale(frame.bottom - frame.top, dpi));
    }
};

namespace {

const wchar_t* FormClass() {
    static const wchar_t* name = [] {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        // The program's icon is its MAINICON resource: the large image as LoadIconW
        // picks it, and the small one (caption, task bar) in the size the system uses.
        HICON large = LoadIconW(instance, L"MAINICON");
        auto* small =
            static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                          GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        return OwnClass(L"TivorelForm", 0, large, small);
    }();
    return name;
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

    void Create() {
        const WindowStyle style = StyleOf(Form());
        Attach(CreateWindowExW(style.exStyle, FormClass(), L"", style.style, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleW(nullptr), this));
        SetBackground(backColor);
    }

    void ApplyStyle() {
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

    // The frame goes to Left, Top on the screen (screen pixels: monitors of
    // different DPI share one coordinate space) and is as big as a client area
    // of ClientWidth x ClientHeight at the window's DPI needs.
    void Place() override {
        if (!window)
            return;
        const UINT dpi = Dpi();
        RECT frame{0, 0, Scale(Form().ClientWidth(), dpi), Scale(Form().ClientHeight(), dpi)};
        AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                                 static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), dpi);
        SetWindowPos(window, nullptr, Form().Left(), Form().Top(), frame.right - frame.left,
                     frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
        FrameChanged();
    }

    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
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
        case WM_DPICHANGED:
            return OnDpiChanged(*reinterpret_cast<const RECT*>(lParam));
        default:
            return HandleChildMessage(message, wParam, lParam, result);
        }
    }

  private:
    void FrameChanged() {
        RECT frame{};
        GetWindowRect(window, &frame);
        TFormAccess::FrameChanged(Form(), frame, Dpi());
    }

    // Closing hides the window; the form and its controls stay until they are
    // destroyed, and closing the main form ends the application's loop.
    bool OnClose() {
        Form().Hide();
        if (Application && Application->MainForm() == &Form())
            Application->Terminate();
        return true;
    }

    bool OnEraseBackground(HDC dc, LRESULT& result) {
        RECT client{};
        GetClientRect(window, &client);
        FillRect(dc, &client, background);
        result = 1;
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
            SetFocus(lastFocus_);
            return true;
        }
        return false;
    }

    bool OnDpiChanged(const RECT& suggested) {
        SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        Rescale(Form());
        return true;
    }

    HWND lastFocus_ = nullptr;
};

FormHandle& HandleOf(const TForm& form) {
    return static_cast<FormHandle&>(form.Handle());
}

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

} // namespace forms_win32

TForm::TForm(TComponent* owner) : TWinControl(owner, std::make_unique<FormHandle>(this)) {
    HandleOf(*this).Create();
    SetVisible(false);
    SetParentFont(false);
    SetColor(clBtnFace);
    ApplyWindowFlags();
}

TForm::~TForm() {
    // The controls go while our window still holds them.
    DestroyComponents();
}

void TForm::SetCaption(std::string_view caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    SetWindowTextW(Handle().window, Widen(caption_).c_str());
}

int TForm::ClientWidth() const {
    return clientWidth_;
}
int TForm::ClientHeight() const {
    return clientHeight_;
}

void TForm::SetClientWidth(int width) {
    clientWidth_ = std::max(0, width);
    ApplyClientSize();
}

void TForm::SetClientHeight(int height) {
    clientHeight_ = std::max(0, height);
    ApplyClientSize();
}

void TForm::SetBounds(int left, int top, int width, int height) {
    // The frame keeps its thickness; the client area takes the rest.
    clientWidth_ = std::max(0, width - (Width() - clientWidth_));
    clientHeight_ = std::max(0, height - (Height() - clientHeight_));
    UpdateBounds(left, top, Width(), Height());
    ApplyBounds();
}

void TForm::ApplyBounds() {
    Handle().Place();
}

void TForm::ApplyClientSize() {
    Handle().Place();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    if (style == borderStyle_)
        return;
    borderStyle_ = style;
    ApplyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
    if (icons == borderIcons_)
        return;
    borderIcons_ = icons;
    ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
    if (style == formStyle_)
        return;
    formStyle_ = style;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags() {
    HandleOf(*this).ApplyStyle();
}

void TForm::Show() {
    SetVisible(true);
    HWND window = Handle().window;
    SetWindowPos(window, formStyle_ == fsStayOnTop ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window);
    HWND focus = GetFocus();
    if (!focus || !IsChild(window, focus)) {
        // Like a dialog: the first field in tab order starts with the focus.
        std::vector<TWinControl*> chain;
        CollectFocusChain(chain);
        for (TWinControl* control : chain)
            if (control->Visible() && control->Enabled()) {
                control->SetFocus();
                break;
            }
    }
    UpdateWindow(window);
}

void TForm::Hide() {
    SetVisible(false);
}

void TForm::Close() {
    SendMessageW(Handle().window, WM_CLOSE, 0, 0);
}

void TForm::AfterConstruction() {
    if (created_)
        return;
    created_ = true;
    if (OnCreate)
        InvokeHandler([this] { OnCreate(this); });
}
