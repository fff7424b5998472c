// What the Win32 backend shares between its files. Nothing outside
// platform/forms/win32 includes this, except the white-box tests that look at
// the windows behind the controls (they link tivorel_forms_internals).
//
// Every control is a real window, and its TControlHandle is attached to that
// window (GWLP_USERDATA): each window procedure finds the control it serves from
// the window it is called for, so no state of a window lives anywhere else.
// Positions and sizes of controls are kept in 96-dpi units and scaled to the
// window's DPI whenever they reach a window.
#pragma once

#include "forms/Forms.h"
#include "src/Peer.h"

#include <string>
#include <string_view>

// The window behind a control, and what the forms classes ask of it. Each kind
// of control derives its own handle for the messages only it deals with.
struct TControlHandle : TControlPeer {
    explicit TControlHandle(TControl* owner) : control(owner) {}
    ~TControlHandle() override;

    bool SetParent(TControlPeer* parent) override;
    // The control's bounds, scaled to the window's DPI (Place).
    void SetBounds(int left, int top, int width, int height) override;
    void SetText(std::string_view text) override;
    void SetFont(const TFont& font, bool inherited) override;
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void SetColors(const TControlColors& colors) override;
    bool Focused() const override;
    void SetFocus() override;
    bool TabStop() const override;
    void Invalidate() override;
    void Rescale() override;
    void SetTabOrder(std::span<TControlPeer* const> children,
                     std::span<TControlPeer* const> formChain) override;

    static TControlHandle* Of(HWND window);

    // Creates the window as a child of the parking window. A system class (EDIT,
    // STATIC, BUTTON) is subclassed; a class of ours already sends everything to
    // Handle.
    void CreateChild(const wchar_t* windowClass, DWORD style, DWORD exStyle, std::string_view text = {});
    // Attaches a window made by CreateWindowExW with this handle as lpParam.
    void Attach(HWND created);

    // One message for this window; true when it was dealt with, in result. What
    // is not dealt with goes to the system control or DefWindowProcW.
    virtual bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    LRESULT CallDefault(UINT message, WPARAM wParam, LPARAM lParam) const;

    // A notification (WM_COMMAND code) the system control sent to its parent.
    virtual void Notified(WORD) {}

    UINT Dpi() const;
    // Puts the window where the control's bounds say, scaled to the window's DPI.
    virtual void Place();
    // The window's size in pixels at dpi.
    virtual SIZE PixelSize(UINT dpi) const;
    // Makes the window use the control's font at the window's DPI.
    void RealizeFont();
    virtual void FontRealized() {}

    // The colour this window fills its background with; its children without a
    // colour of their own show it too.
    void SetBackground(TColor color);
    // The desktop's colours changed (WM_SYSCOLORCHANGE): the brush is made
    // again from what the background colour is now, the window repainted, and a
    // system control told, as only top-level windows hear of it.
    void SystemColorsChanged();

    TControl* control;
    HWND window = nullptr;
    WNDPROC systemProcedure = nullptr;
    HFONT font = nullptr;
    TColor backColor = clBtnFace;
    HBRUSH background = nullptr;

  protected:
    // WM_ERASEBKGND for a window that fills its client area with its background.
    bool OnEraseBackground(HDC dc, LRESULT& result) const;
    // For windows that hold controls: colour queries from the system controls
    // inside, and their notifications.
    bool HandleChildMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
};

namespace forms_win32 {

// Private messages: one tick is due (to a timer's window), the end of what
// was waiting when ProcessMessages began (to the thread), and the end of a
// form's paint frame and its paint slot (to the form's window, PacedPaints).
inline constexpr UINT WM_TIVOREL_TICK = WM_APP + 1;
inline constexpr UINT WM_TIVOREL_MARK = WM_APP + 2;
inline constexpr UINT WM_TIVOREL_FRAME_END = WM_APP + 3;
inline constexpr UINT WM_TIVOREL_PAINT_SLOT = WM_APP + 4;
// The system's own timers (the caret's blink, mouse tracking) come as this
// message, which no public header names; it follows WM_TIMER.
inline constexpr UINT WM_SYSTEM_TIMER = 0x0118;

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
std::string WindowText(HWND window);

// 96-dpi units to pixels at dpi.
inline int Scale(int value, UINT dpi) {
    return MulDiv(value, static_cast<int>(dpi), 96);
}
// The span from start to start + length in 96-dpi units, in pixels: scaling both
// ends keeps neighbouring controls from gaining gaps or overlaps.
inline int ScaleLength(int start, int length, UINT dpi) {
    return Scale(start + length, dpi) - Scale(start, dpi);
}
inline int Unscale(int value, UINT dpi) {
    return MulDiv(value, 96, static_cast<int>(dpi));
}
// The DPI a window is drawn at: that of its top-level window's monitor for a
// program aware of per-monitor DPI, 96 for one that is not. A form's window and
// the controls in it go by the DPI the form last heard of (FormDpi), so that
// every window of a form is placed at the DPI of the WM_DPICHANGED it handles.
UINT DpiOf(HWND window);
// The DPI of a form's window as it was created or WM_DPICHANGED said; 0 when
// form is no form's window.
UINT FormDpi(HWND form);

TShiftState KeyShiftState();
TShiftState MouseShiftState(WPARAM keys);

// Holds child windows while their control has no parent, since a Win32 child
// window always has one. Hidden; one per thread.
HWND ParkingWindow();

// Registers one of our window classes (once) and returns its name. Its windows
// send their messages to the TControlHandle given at creation.
const wchar_t* OwnClass(const wchar_t* name, UINT style = 0, HICON icon = nullptr, HICON smallIcon = nullptr);

// Hands a WM_COMMAND notification to the control that sent it.
bool RouteNotification(WPARAM wParam, LPARAM lParam);

// Runs part of a window procedure; an exception it lets escape is reported
// instead of unwinding through the system's code.
template <class F> LRESULT Guarded(F&& body, LRESULT failed = 0) noexcept {
    try {
        return body();
    } catch (...) {
        ReportCurrentException();
        return failed;
    }
}

// Visits every control in the tree below root (root first), e.g. to rescale a
// window whose DPI changed.
template <class F> void ForEachControl(TControl& root, F&& visit) {
    visit(root);
    if (auto* parent = dynamic_cast<TWinControl*>(&root))
        for (int i = 0; i < parent->ControlCount(); ++i)
            ForEachControl(*parent->Controls(i), visit);
}

// The controls' fonts and places again, after the window's DPI changed.
void Rescale(TControl& root);

// Every control below root follows the desktop's new colours.
void SystemColorsChanged(TControl& root);

// The top-level form window under which a message's window sits, or nullptr.
HWND FormWindowOf(HWND window);

} // namespace forms_win32
