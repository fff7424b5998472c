/*
 * Ties each control to a Win32 window and keeps the two in step. A window's user data points to
 * its TControlHandle; both window procedures look it up there, offer the message to Handle and
 * fall back to the default procedure. Windows start out under a hidden parking window and move
 * below their real parent in SetParent. Bounds and fonts stay in 96-dpi units in the control and
 * are turned into pixels whenever Place or RealizeFont runs, so a DPI change only needs those two
 * again.
 */
#include "Win32Backend.h"

#include <algorithm>

using forms_win32::Guarded;

namespace forms_win32 {

std::wstring Widen(std::string_view utf8) {
    // MultiByteToWideChar reports an error for a length of 0, so empty text returns early.
    // Otherwise the first call measures and the second fills: the two UTF-8 bytes of "é" give a
    // length of 1.
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty())
        return {};
    const int size = static_cast<int>(utf16.size());
    // The length is passed explicitly, so the count holds no terminator and the string gets
    // exactly the converted bytes.
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::string WindowText(HWND window) {
    // One unit more than the text, for the terminator GetWindowTextW writes: "abc" needs 4, the
    // call returns 3, and the resize cuts the terminator off again.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(0, length)));
    return Narrow(text);
}

UINT DpiOf(HWND window) {
    UINT dpi = 0;
    // The form's DPI comes first, so a control scales with the form it sits in; without one the
    // window's own counts, and 96, meaning unscaled, is the last resort.
    if (HWND form = FormWindowOf(window))
        dpi = FormDpi(form);
    if (!dpi && window)
        dpi = GetDpiForWindow(window);
    return dpi ? dpi : 96;
}

TShiftState KeyShiftState() {
    TShiftState shift;
    // The high bit, which makes the value negative, means the key is down, as of the message being
    // processed rather than at this very moment.
    if (GetKeyState(VK_SHIFT) < 0)
        shift << ssShift;
    if (GetKeyState(VK_MENU) < 0)
        shift << ssAlt;
    if (GetKeyState(VK_CONTROL) < 0)
        shift << ssCtrl;
    return shift;
}

TShiftState MouseShiftState(WPARAM keys) {
    // The mouse message's flags have no bit for Alt, so the modifier keys come from the keyboard
    // state and only the buttons from keys.
    TShiftState shift = KeyShiftState();
    if (keys & MK_LBUTTON)
        shift << ssLeft;
    if (keys & MK_RBUTTON)
        shift << ssRight;
    if (keys & MK_MBUTTON)
        shift << ssMiddle;
    return shift;
}

namespace {

LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TControlHandle* handle = TControlHandle::Of(window);
    if (!handle)
        return DefWindowProcW(window, message, wParam, lParam);
    // Stays false unless Handle says it took the message; result counts only when it did,
    // otherwise the default procedure gives the answer.
    bool handled = false;
    const LRESULT result = Guarded([&] {
        LRESULT out = 0;
        handled = handle->Handle(message, wParam, lParam, out);
        return out;
    });
    return handled ? result : handle->CallDefault(message, wParam, lParam);
}

LRESULT CALLBACK OwnProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the pointer given to CreateWindowExW. Binding it here lets the handle
    // see the rest of the creation messages; anything that arrives earlier finds no handle and
    // takes the default path.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (auto* handle = static_cast<TControlHandle*>(create->lpCreateParams)) {
            handle->window = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handle));
        }
    }
    return Dispatch(window, message, wParam, lParam);
}

LRESULT CALLBACK SubclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Dispatch(window, message, wParam, lParam);
}

// Parked controls still notify their parent, and an edit's text must stay current.
LRESULT CALLBACK ParkingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && RouteNotification(wParam, lParam))
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

const wchar_t* OwnClass(const wchar_t* name, UINT style, HICON icon, HICON smallIcon) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = OwnProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = icon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = name;
    // Registering a name a second time fails and leaves the first class in place, so repeated
    // calls are harmless but cannot change its style or icons.
    RegisterClassExW(&windowClass);
    return name;
}

HWND ParkingWindow() {
    // One per thread, because a window belongs to the thread that created it; the class is
    // registered once for the whole process. The window is never shown, which keeps its children
    // off the screen even when they have WS_VISIBLE.
    thread_local HWND parking = nullptr;
    if (!parking) {
        static const bool registered = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = ParkingProcedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"TivorelParking";
            return RegisterClassExW(&windowClass) != 0;
        }();
        (void)registered;
        parking = CreateWindowExW(WS_EX_TOOLWINDOW, L"TivorelParking", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    return parking;
}

bool RouteNotification(WPARAM wParam, LPARAM lParam) {
    // lParam is the sending control's window, or 0 for a menu or accelerator command, which is
    // left to the caller.
    auto* sender = reinterpret_cast<HWND>(lParam);
    TControlHandle* handle = sender ? TControlHandle::Of(sender) : nullptr;
    if (!handle)
        return false;
    handle->Notified(HIWORD(wParam));
    return true;
}

void Rescale(TControl& root) {
    ForEachControl(root, [](TControl& control) {
        control.Handle().RealizeFont();
        control.Handle().Place();
    });
}

void SystemColorsChanged(TControl& root) {
    ForEachControl(root, [](TControl& control) { control.Handle().SystemColorsChanged(); });
}

} // namespace forms_win32

using namespace forms_win32;

// ---- TControlHandle ---------------------------------------------------------

TControlHandle::~TControlHandle() {
    // The order matters: the user data is cleared before DestroyWindow, so the messages sent
    // during destruction no longer find this half-destroyed object. Font and brush are deleted
    // last, when no window uses them.
    if (window) {
        // From here on the window's messages go where they would without us.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (systemProcedure)
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(systemProcedure));
        DestroyWindow(window);
    }
    if (font)
        DeleteObject(font);
    if (background)
        DeleteObject(background);
}

TControlHandle* TControlHandle::Of(HWND window) {
    // The user data must hold a TControlHandle pointer or 0, as the cast checks nothing; 0 yields
    // nullptr.
    return reinterpret_cast<TControlHandle*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void TControlHandle::CreateChild(const wchar_t* windowClass, DWORD style, DWORD exStyle,
                                 std::string_view text) {
    const std::wstring caption = Widen(text);
    // The size is 0 by 0 and the parent is the parking window until SetParent and SetBounds place
    // the control. The last argument reaches OwnProcedure for windows of our own classes.
    HWND created = CreateWindowExW(exStyle, windowClass, caption.c_str(), style | WS_CHILD | WS_CLIPSIBLINGS,
                                   0, 0, 0, 0, ParkingWindow(), nullptr, GetModuleHandleW(nullptr), this);
    Attach(created);
    // No brush exists yet, so this makes the first one even though the colour is unchanged.
    SetBackground(backColor);
}

void TControlHandle::Attach(HWND created) {
    window = created;
    // A window of our own class was already bound in WM_NCCREATE and needs no subclassing, so
    // systemProcedure stays unset for it.
    if (!created || Of(created) == this)
        return;
    // A system control: its messages come to us first from now on.
    SetWindowLongPtrW(created, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    systemProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(created, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProcedure)));
}

bool TControlHandle::Handle(UINT, WPARAM, LPARAM, LRESULT&) {
    return false;
}

LRESULT TControlHandle::CallDefault(UINT message, WPARAM wParam, LPARAM lParam) const {
    // A replaced procedure has to be called through CallWindowProcW, since the stored value may be
    // a handle rather than a plain function address.
    return systemProcedure ? CallWindowProcW(systemProcedure, window, message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

UINT TControlHandle::Dpi() const {
    return DpiOf(window);
}

SIZE TControlHandle::PixelSize(UINT dpi) const {
    return {ScaleLength(control->Left(), control->Width(), dpi),
            ScaleLength(control->Top(), control->Height(), dpi)};
}

void TControlHandle::Place() {
    if (!window)
        return;
    const UINT dpi = Dpi();
    const SIZE size = PixelSize(dpi);
    // SWP_NOZORDER leaves the stacking alone, which SetTabOrder uses to hold the Tab order.
    SetWindowPos(window, nullptr, Scale(control->Left(), dpi), Scale(control->Top(), dpi), size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TControlHandle::RealizeFont() {
    if (!window)
        return;
    const TFont& source = control->Font();
    LOGFONTW logfont{};
    // A negative lfHeight asks for the height of the characters rather than of the whole cell. A
    // Height of 12 at 144 dpi becomes -18.
    logfont.lfHeight = -Scale(source.Height(), Dpi());
    logfont.lfWeight = source.Bold() ? FW_BOLD : FW_NORMAL;
    logfont.lfCharSet = DEFAULT_CHARSET;
    logfont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logfont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logfont.lfQuality = DEFAULT_QUALITY;
    logfont.lfPitchAndFamily = DEFAULT_PITCH;
    // Cut to 31 units, so that the zeroed lfFaceName keeps its terminator.
    const std::wstring name = Widen(source.Name()).substr(0, LF_FACESIZE - 1);
    std::copy(name.begin(), name.end(), logfont.lfFaceName);
    HFONT created = CreateFontIndirectW(&logfont);
    // The window lets go of the old font before it is deleted.
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
    if (font)
        DeleteObject(font);
    font = created;
    FontRealized();
}

void TControlHandle::SetBackground(TColor color) {
    if (background && color == backColor)
        return;
    backColor = color;
    if (background)
        DeleteObject(background);
    // A system colour as the desktop has it now; SystemColorsChanged makes the
    // brush again when that changes.
    background = CreateSolidBrush(ColorToRGB(color));
    // TRUE has the background erased too, so the old colour does not remain where the control
    // paints nothing.
    if (window)
        InvalidateRect(window, nullptr, TRUE);
}

void TControlHandle::SystemColorsChanged() {
    // The stored colour has not changed, only what it resolves to; without dropping the brush
    // first, SetBackground would return early.
    if (background) {
        DeleteObject(background);
        background = nullptr;
    }
    SetBackground(backColor);
    // Windows sends this message to top-level windows only, so system controls have to be told.
    if (systemProcedure)
        CallDefault(WM_SYSCOLORCHANGE, 0, 0);
}

bool TControlHandle::OnEraseBackground(HDC dc, LRESULT& result) const {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, background);
    // A nonzero result tells Windows that the background is done.
    result = 1;
    return true;
}

bool TControlHandle::HandleChildMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_CTLCOLORSTATIC: {
        // Labels and group box captions: their own font colour on the colour
        // around them.
        const TControlHandle* child = Of(reinterpret_cast<HWND>(lParam));
        // The message goes to the parent with the child's window in lParam; a child without a
        // handle gets this control's colours.
        const TControlHandle& colours = child ? *child : *this;
        auto* dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ColorToRGB(colours.control->Font().Color()));
        SetBkColor(dc, ColorToRGB(colours.backColor));
        // The brush remains the handle's property; Windows only paints with it.
        result = reinterpret_cast<LRESULT>(colours.background);
        return true;
    }
    case WM_COMMAND:
        return RouteNotification(wParam, lParam);
    default:
        return false;
    }
}

TControlHandle& TControl::Handle() const {
    // Valid because this backend's control peers are TControlHandle objects.
    return static_cast<TControlHandle&>(Peer());
}

// Forms are top-level windows and stay so (FormHandle).
bool TControlHandle::SetParent(TControlPeer* parent) {
    if (!window)
        return false;
    // Without a parent window the control goes back to the parking window; a null parent would put
    // it on the desktop.
    HWND parentWindow = parent ? static_cast<TControlHandle*>(parent)->window : nullptr;
    ::SetParent(window, parentWindow ? parentWindow : ParkingWindow());
    return true;
}

void TControlHandle::SetBounds(int, int, int, int) {
    // The arguments are not used: Place reads the bounds from the control, which must already hold
    // the new ones.
    Place();
}

void TControlHandle::SetText(std::string_view text) {
    SetWindowTextW(window, Widen(text).c_str());
}

void TControlHandle::SetFont(const TFont&, bool) {
    RealizeFont();
}

void TControlHandle::SetVisible(bool visible) {
    // SW_SHOWNA shows the window without activating it, so the focus stays where it is.
    if (window)
        ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void TControlHandle::SetEnabled(bool enabled) {
    if (window)
        EnableWindow(window, enabled);
}

// The text colour is read when the window asks for it (WM_CTLCOLORSTATIC).
void TControlHandle::SetColors(const TControlColors& colors) {
    SetBackground(colors.background);
}

bool TControlHandle::Focused() const {
    return window && GetFocus() == window;
}

void TControlHandle::SetFocus() {
    if (window)
        ::SetFocus(window);
}

bool TControlHandle::TabStop() const {
    return window && (GetWindowLongW(window, GWL_STYLE) & WS_TABSTOP);
}

void TControlHandle::Invalidate() {
    if (window)
        InvalidateRect(window, nullptr, FALSE);
}

void TControlHandle::Rescale() {
    forms_win32::Rescale(*control);
}

// Tab visits a parent's children in their order from the top of the Z order
// down, and goes into the windows that hold controls (WS_EX_CONTROLPARENT) as it
// meets them; so the windowed children are stacked in TabOrder.
void TControlHandle::SetTabOrder(std::span<TControlPeer* const> children, std::span<TControlPeer* const>) {
    // Each window is placed directly below the one before: for A, B, C, A goes to the top, B under
    // A and C under B. A child without a window is skipped and leaves the anchor as it was.
    HWND above = HWND_TOP;
    for (TControlPeer* child : children) {
        HWND childWindow = static_cast<TControlHandle*>(child)->window;
        if (!childWindow)
            continue;
        SetWindowPos(childWindow, above, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        above = childWindow;
    }
}
