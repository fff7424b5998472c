// What the tests of the Win32 forms backend share: a fresh application per test
// with its message boxes caught, a form to put controls on, a bounded message
// pump, and the real windows behind the controls.
#pragma once

#include "Win32Backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Names each row of a table test after its name field.
struct RowName {
    template <class Row> std::string operator()(const testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

struct ShownBox {
    std::string title;
    std::string text;
    TMessageBoxIcon icon;
};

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

class WindowsTest : public testing::Test {
  protected:
    WindowsTest() {
        app.Initialize();
        app.SetTitle("Tivorel");
        app.SetMessageBoxHook(
            [this](const std::string& title, const std::string& text, TMessageBoxIcon icon) {
                boxes.push_back({title, text, icon});
            });
        form = new TForm(&app);
        form->SetBounds(0, 0, 400, 300);
        form->SetClientWidth(314);
        form->SetClientHeight(220);
    }

    // Shows the form and waits until it has the keyboard, as a window the user
    // just brought up has.
    void ShowAndFocus() {
        form->Show();
        ASSERT_TRUE(PumpUntil([this] { return GetForegroundWindow() == WindowOf(*form); }))
            << "the form never became the foreground window";
    }

    std::vector<ShownBox> boxes; // outlives app, whose teardown could still report
    TApplication app;
    TForm* form = nullptr;
};
