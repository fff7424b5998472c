#include "Win32Backend.h"

#include <set>
#include <utility>

using namespace forms_win32;

namespace {

class EditHandle final : public TControlHandle {
  public:
    explicit EditHandle(TEdit& owner) : TControlHandle(&owner), edit(&owner) {}

    // Cleared when the edit starts going, so no late message reaches it.
    TEdit* edit;

    void Create() override {
        CreateChild(L"EDIT", WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE);
        // A field holds whatever is put in it; the system's limit would cut a paste
        // at 30000 characters and report a text the user never entered.
        SendMessageW(window, EM_SETLIMITTEXT, 0, 0);
        RealizeFont();
    }

    void Detach() override { edit = nullptr; }

    void SelectAll() override {
        if (window)
            CallDefault(EM_SETSEL, 0, -1);
    }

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
            TEditAccess::FocusLost(*edit);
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
    // Each typed character passes OnKeyPress before the field takes it; leaving it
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
        char key = 0;
        const TTypedResult typed = TEditAccess::Typed(*edit, unit, key);
        if (typed == TTypedResult::Dropped)
            return true;
        if (typed == TTypedResult::Kept) {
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

    // The focus other than by a click counts as coming from the keyboard.
    bool OnSetFocus(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        result = CallDefault(message, wParam, lParam);
        if (GetKeyState(VK_LBUTTON) >= 0)
            TEditAccess::Entered(*edit);
        return true;
    }

    // Bit 30 of lParam: the key was down already, a repeat of a held key.
    void OnKeyDown(WORD virtualKey, LPARAM lParam) {
        TEditAccess::KeyDown(*edit, virtualKey, (lParam & (LPARAM{1} << 30)) != 0);
    }

    // A held key repeats WM_KEYDOWN, never WM_KEYUP. Both Enter keys arrive as
    // VK_RETURN. A handler that sets the key to 0 keeps it from the field.
    bool OnKeyUp(WORD virtualKey, LRESULT& result) {
        WORD key = virtualKey;
        if (!TEditAccess::KeyUp(*edit, key, false, KeyShiftState()) || key != 0)
            return false;
        result = 0;
        return true;
    }

    wchar_t highSurrogate_ = L'\0';
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewEditPeer(TEdit& edit) {
    return std::make_unique<EditHandle>(edit);
}
