// What the forms tests ask of the Win32 backend, answered from the real windows
// behind the controls: the shared tests ask through probe::, the backend's own
// tests and the main window's use the window helpers that come first.
#pragma once

#include "win32/Win32Backend.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// RECT lives in the global namespace, so its operators for the tests do too.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

inline HWND WindowOf(const TControl& control) {
    return control.Handle().window;
}

// A window's rectangle in its parent's client area (the screen for a top-level one).
inline RECT PlaceOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    if (HWND parent = GetParent(window); parent && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

inline std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Dispatches messages as the application's loop does until done() holds or the
// bound runs out; false in the second case. A slow machine only takes longer.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        Application->ProcessMessages();
    }
    return true;
}

// Sends input as the user's keyboard and mouse would, through the system queue.
inline void PressKey(WORD key, bool extended = false) {
    INPUT input[2] = {};
    for (INPUT& one : input) {
        one.type = INPUT_KEYBOARD;
        one.ki.wVk = key;
        one.ki.dwFlags = extended ? KEYEVENTF_EXTENDEDKEY : 0;
    }
    input[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

inline void KeyDown(WORD key) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    SendInput(1, &input, sizeof input);
}

inline void KeyUp(WORD key) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

// The window font as the tests measure it themselves: Tahoma with a character
// height of 11 pixels at 96 dpi.
class TahomaMetrics {
  public:
    TahomaMetrics()
        : dc_(CreateCompatibleDC(nullptr)),
          font_(CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma")) {
        previous_ = SelectObject(dc_, font_);
    }
    ~TahomaMetrics() {
        SelectObject(dc_, previous_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    TahomaMetrics(const TahomaMetrics&) = delete;
    TahomaMetrics& operator=(const TahomaMetrics&) = delete;

    int Width(std::string_view utf8) const {
        const std::wstring text = forms_win32::Widen(utf8);
        SIZE size{};
        GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }

    // Windows' own Tahoma, whose widths the main window's layout was drawn with.
    // Wine ships a Tahoma of its own (vendor "Wine"), with the same line height
    // but glyphs up to a few pixels wider per word.
    bool WindowsOwn() const {
        constexpr DWORD os2 = 'O' | ('S' << 8) | ('/' << 16) | ('2' << 24);
        char vendor[4] = {};
        return GetFontData(dc_, os2, 58, vendor, 4) == 4 && std::string_view(vendor, 4) == "MS  ";
    }

  private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ previous_ = nullptr;
};

namespace probe {

using ::PumpUntil;

// Waits until the shown form has the keyboard.
inline bool Activate(const TForm& form) {
    return PumpUntil([&] { return GetForegroundWindow() == WindowOf(form); });
}

inline bool Exists(const TControl& control) {
    return IsWindow(WindowOf(control));
}

inline bool IsShown(const TControl& control) {
    return IsWindowVisible(WindowOf(control));
}

// What the user reads on the control: its window text, caption or title alike.
inline std::string ShownText(const TControl& control) {
    return forms_win32::Narrow(TextOf(WindowOf(control)));
}

struct Place {
    int left, top, width, height;
    bool operator==(const Place&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << p.width << "x" << p.height << " at " << p.left << "," << p.top;
}

// Where the control sits in its parent's client area.
inline Place PlaceOf(const TControl& control) {
    const RECT rect = ::PlaceOf(WindowOf(control));
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

inline bool PlacedIn(const TControl& child, const TControl& parent) {
    return GetParent(WindowOf(child)) == WindowOf(parent);
}

struct ShownFont {
    std::string name;
    int height; // pixels
    bool bold;
};

inline ShownFont FontOf(const TControl& control) {
    LOGFONTW font{};
    auto* handle = reinterpret_cast<HFONT>(SendMessageW(WindowOf(control), WM_GETFONT, 0, 0));
    GetObjectW(handle, sizeof font, &font);
    return {forms_win32::Narrow(font.lfFaceName), -font.lfHeight, font.lfWeight >= FW_BOLD};
}

// The user's Tab, or Shift+Tab, through the system's input queue.
inline void PressTab(bool shift = false) {
    if (shift)
        KeyDown(VK_SHIFT);
    PressKey(VK_TAB);
    if (shift)
        KeyUp(VK_SHIFT);
}

inline void PutCaretAtEnd(const TEdit& edit) {
    HWND window = WindowOf(edit);
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(window));
    SendMessageW(window, EM_SETSEL, end, static_cast<LPARAM>(end));
}

// Types into the focused field as a keyboard layout would deliver the text: each
// UTF-16 unit as a character of its own (VK_PACKET), backspace as the key itself.
inline void Type(const TEdit&, std::string_view utf8) {
    std::vector<INPUT> inputs;
    for (wchar_t unit : forms_win32::Widen(utf8)) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        if (unit == L'\b') {
            down.ki.wVk = VK_BACK;
        } else {
            down.ki.wScan = unit;
            down.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        INPUT up = down;
        up.ki.dwFlags |= KEYEVENTF_KEYUP;
        inputs.push_back(down);
        inputs.push_back(up);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// What a control shows, in device pixels as 0xRRGGBB, and how many device pixels
// make one unit.
struct Shown {
    int width = 0, height = 0;
    double scale = 1;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Paints the control now and reads it back from the screen.
inline Shown Capture(const TControl& control) {
    HWND window = WindowOf(control);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT client{};
    GetClientRect(window, &client);
    Shown shown{client.right, client.bottom, forms_win32::DpiOf(window) / 96.0, {}};
    HDC dc = GetDC(window);
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            const COLORREF color = GetPixel(dc, x, y);
            shown.pixels.push_back(static_cast<std::uint32_t>(GetRValue(color)) << 16 |
                                   static_cast<std::uint32_t>(GetGValue(color)) << 8 | GetBValue(color));
        }
    ReleaseDC(window, dc);
    return shown;
}

} // namespace probe

namespace probe {

// Handles what is waiting now, then the paints it asks for (the system makes
// WM_PAINT only once nothing else waits).
inline void Settle() {
    Application->ProcessMessages();
    MSG paint;
    for (int i = 0; i < 64 && PeekMessageW(&paint, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i)
        DispatchMessageW(&paint);
}

// A repaint the window asks for itself, as a field's caret blinking or an
// uncovered part does, not through the program.
inline void RepaintOnItsOwn(const TControl& control) {
    InvalidateRect(WindowOf(control), nullptr, FALSE);
}

// Counts the paints of a control's window, running onPaint as each begins (what
// the control holds then is what the paint shows). The window is subclassed
// for as long as the watch lives.
class PaintWatch {
  public:
    explicit PaintWatch(const TControl& control, std::function<void()> onPaint = {})
        : window_(WindowOf(control)), onPaint_(std::move(onPaint)) {
        SetPropW(window_, PropName, this);
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
    }
    ~PaintWatch() {
        if (!IsWindow(window_))
            return;
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        RemovePropW(window_, PropName);
    }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    int Count() const { return count_; }

  private:
    static constexpr const wchar_t* PropName = L"TivorelPaintWatch";

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = static_cast<PaintWatch*>(GetPropW(window, PropName));
        if (message == WM_PAINT) {
            ++self->count_;
            if (self->onPaint_)
                self->onPaint_();
        }
        return CallWindowProcW(self->previous_, window, message, wParam, lParam);
    }

    HWND window_;
    std::function<void()> onPaint_;
    WNDPROC previous_ = nullptr;
    int count_ = 0;
};

} // namespace probe
