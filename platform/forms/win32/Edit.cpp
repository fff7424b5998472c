#include "Win32Backend.h"

#include <set>
#include <utility>

using namespace forms_win32;

struct TEditAccess {
    static void TextChanged(TEdit& edit, std::string text) { edit.text_ = std::move(text); }
};

namespace {

class EditHandle final : public TControlHandle {
  public:
    using TControlHandle::TControlHandle;

    // Cleared when the edit starts going, so no late message reaches it.
    TEdit* edit = nullptr;

    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (!edit)
            return false;
        switch (message) {
        case WM_CHAR:
            return OnChar(static_cast<wchar_t>(wParam), lParam, result);
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            OnKeyDown(static_cast<WORD>(wParam), lParam);
            return false;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            return OnKeyUp(static_cast<WORD>(wParam), result);
        case WM_SETFOCUS:
            return OnSetFocus(message, wParam, lParam, result);
        case WM_KILLFOCUS:
            pressed_.clear();
            return false;
        case WM_GETDLGCODE:
            return OnGetDialogCode(wParam, lParam, result);
        default:
            return false;
        }
    }

    // The field's text changed, whether typed, pasted or set by the program.
    void Notified(WORD code) override {
        if (edit && code == EN_CHANGE)
            TEditAccess::TextChanged(*edit, WindowText(window));
    }

  private:
    // Each typed character passes OnKeyPress before the field takes it. An 8-bit
    // handler cannot hold a character beyond ASCII, so it sees '?' for one, as a
    // program of the ANSI code page would for a character outside it; leaving it
    // unchanged inserts the character as typed.
    bool OnChar(wchar_t unit, LPARAM lParam, LRESULT& result) {
        if (!edit->OnKeyPress)
            return false;
        // A character beyond the first plane comes as two messages: the handler
        // sees the character once, with its second half.
        if (IS_HIGH_SURROGATE(unit)) {
            highSurrogate_ = unit;
            return true;
        }
        const wchar_t high = std::exchange(highSurrogate_, L'\0');
        const char original = unit < 0x80 ? static_cast<char>(unit) : '?';
        char key = original;
        bool failed = true;
        InvokeHandler([&] {
            edit->OnKeyPress(edit, key);
            failed = false;
        });
        // A handler that fails takes the key with it, as an unhandled error in
        // the message loop would.
        if (failed || key == 0)
            return true;
        if (key == original) {
            if (high && IS_LOW_SURROGATE(unit))
                CallDefault(WM_CHAR, high, lParam);
            return false;
        }
        result = CallDefault(WM_CHAR, static_cast<unsigned char>(key), lParam);
        return true;
    }

    // The field takes every key but Tab, as the fields of the forms framework the
    // program was written for do: Enter and Escape reach OnKeyPress and OnKeyUp
    // rather than the dialog handling of the message loop, which would take them
    // for the OK and Cancel of a dialog the window is not.
    bool OnGetDialogCode(WPARAM key, LPARAM lParam, LRESULT& result) {
        result = CallDefault(WM_GETDLGCODE, key, lParam);
        const auto* message = reinterpret_cast<const MSG*>(lParam);
        if (message && message->message == WM_KEYDOWN && message->wParam != VK_TAB)
            result |= DLGC_WANTMESSAGE;
        return true;
    }

    // A field that gets the focus other than by a click selects its whole text,
    // so that typing replaces it, as fields of the program's forms framework do.
    bool OnSetFocus(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        result = CallDefault(message, wParam, lParam);
        if (GetKeyState(VK_LBUTTON) >= 0)
            CallDefault(EM_SETSEL, 0, -1);
        return true;
    }

    // Bit 30 of lParam: the key was down already, a repeat of a held key.
    void OnKeyDown(WORD virtualKey, LPARAM lParam) {
        if (!(lParam & (LPARAM{1} << 30)))
            pressed_.insert(virtualKey);
    }

    // Once per press: a held key repeats WM_KEYDOWN, never WM_KEYUP. Both Enter
    // keys arrive as VK_RETURN. Only a key that went down in this field comes up
    // in it: a release whose press went elsewhere (Enter that closed an error
    // box, and then landed here with the focus) would otherwise jump again and
    // reopen the box at once.
    bool OnKeyUp(WORD virtualKey, LRESULT& result) {
        if (!edit->OnKeyUp || pressed_.erase(virtualKey) == 0)
            return false;
        WORD key = virtualKey;
        const TShiftState shift = KeyShiftState();
        InvokeHandler([&] { edit->OnKeyUp(edit, key, shift); });
        if (key != 0)
            return false;
        result = 0;
        return true;
    }

    wchar_t highSurrogate_ = L'\0';
    std::set<WORD> pressed_;
};

} // namespace

TEdit::TEdit(TComponent* owner) : TWinControl(owner, std::make_unique<EditHandle>(this)) {
    auto& handle = static_cast<EditHandle&>(Handle());
    handle.edit = this;
    handle.CreateChild(L"EDIT", WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL | ES_LEFT,
                       WS_EX_CLIENTEDGE);
    // A field holds whatever is put in it; the system's limit would cut a paste
    // at 30000 characters and report a text the user never entered.
    SendMessageW(handle.window, EM_SETLIMITTEXT, 0, 0);
    handle.RealizeFont();
}

TEdit::~TEdit() {
    static_cast<EditHandle&>(Handle()).edit = nullptr;
}

void TEdit::SetText(std::string_view text) {
    if (text == text_)
        return;
    text_ = text;
    SetWindowTextW(Handle().window, Widen(text_).c_str());
}
