#include "Win32Backend.h"

#include <commctrl.h>

#include <cstdio>
#include <exception>

using namespace forms_win32;

namespace {

// Tab and Shift+Tab between a form's fields, as in a dialog: IsDialogMessageW
// moves the focus itself and dispatches everything else.
void DispatchOne(MSG& message) {
    if (HWND form = FormWindowOf(message.hwnd))
        if (IsDialogMessageW(form, &message))
            return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// A WM_QUIT that no loop took would end the next loop at once.
void DropQuit() {
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

UINT IconFlag(TMessageBoxIcon icon) {
    switch (icon) {
    case TMessageBoxIcon::Warning:
        return MB_ICONWARNING;
    case TMessageBoxIcon::Information:
        return MB_ICONINFORMATION;
    case TMessageBoxIcon::Error:
        break;
    }
    return MB_ICONERROR;
}

// What names the program before it has a title: its file name.
std::string ProgramName() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring_view name(path, length);
    if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos)
        name.remove_prefix(slash + 1);
    if (const auto dot = name.rfind(L'.'); dot != std::wstring_view::npos)
        name = name.substr(0, dot);
    return Narrow(name);
}

class ApplicationPeer final : public TApplicationPeer {
  public:
    ~ApplicationPeer() override { DropQuit(); }

    void Initialize(int&, char**, const std::string&) override {
        if (initialized_)
            return;
        initialized_ = true;
        // The common controls of the manifest's version 6, themed where the system has themes.
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
    }

    bool Initialized() const override { return initialized_; }
    bool Ready() const override { return true; }
    void TitleChanged(const std::string&) override {}

    // The icon is the executable's MAINICON resource, which every form's window class uses.
    void SetIcon(std::span<const std::span<const unsigned char>>) override {}

    void Run(bool& terminated) override {
        MSG message;
        while (!terminated && GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchOne(message);
        terminated = true;
    }

    // Ends open message boxes as well: a quit message ends every loop.
    void Quit() override { PostQuitMessage(0); }

    // Only what is waiting now: with ticks that take longer than their period the
    // queue is never empty, so a mark posted behind the waiting messages ends the
    // posted ones; the input, painting and timers that wait behind those come after.
    void ProcessMessages(bool& terminated) override {
        PostThreadMessageW(GetCurrentThreadId(), WM_TIVOREL_MARK, 0, 0);
        MSG message;
        // Bounded too, for a mark that a modal loop inside a handler took instead.
        for (int i = 0; i < 10000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (message.message == WM_QUIT) {
                terminated = true;
                return;
            }
            if (!message.hwnd && message.message == WM_TIVOREL_MARK)
                break;
            DispatchOne(message);
        }
        constexpr UINT notPosted = PM_QS_INPUT | PM_QS_PAINT | PM_QS_SENDMESSAGE;
        for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | notPosted); ++i)
            DispatchOne(message);
        for (int i = 0; i < 100 && PeekMessageW(&message, nullptr, WM_TIMER, WM_SYSTEM_TIMER, PM_REMOVE); ++i)
            DispatchOne(message);
    }

    std::string DefaultTitle() const override { return ProgramName(); }

    // Owned by the main form, the box stays above a stay-on-top window; the box's
    // own loop goes on dispatching ticks and painting.
    void ShowMessageBox(TForm* mainForm, const std::string& title, const std::string& text,
                        TMessageBoxIcon icon) override {
        HWND owner = mainForm ? mainForm->Handle().window : nullptr;
        if (owner && !IsWindowVisible(owner))
            owner = nullptr;
        MessageBoxW(owner, Widen(text).c_str(), Widen(title).c_str(),
                    MB_OK | IconFlag(icon) | (owner ? 0u : static_cast<UINT>(MB_TASKMODAL | MB_TOPMOST)));
    }

  private:
    bool initialized_ = false;
};

} // namespace

std::unique_ptr<TApplicationPeer> forms_backend::NewApplicationPeer() {
    return std::make_unique<ApplicationPeer>();
}
