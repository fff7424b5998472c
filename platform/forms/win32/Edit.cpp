#include "Win32Backend.h"

#include <imm.h>

#include <set>
#include <string>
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
        case WM_IME_CHAR:
            return OnImeChar(static_cast<wchar_t>(wParam), lParam, result);
        case WM_IME_COMPOSITION:
            return OnImeComposition(wParam, lParam, result);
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

    // A character an input method composed, one at a time: the same filter as a
    // typed one. What passes goes on as WM_CHAR, which the field inserts as it
    // is; were it passed on as WM_IME_CHAR, the default handling could turn it
    // into a WM_CHAR that came through here and met the handler a second time.
    bool OnImeChar(wchar_t unit, LPARAM lParam, LRESULT& result) {
        if (!edit->OnKeyPress)
            return false;
        imeCharsSeen_ = true;
        if (!OnChar(unit, lParam, result))
            result = CallDefault(WM_CHAR, unit, lParam);
        return true;
    }

    // The result of a composition the field inserts itself, straight from the
    // input context, without a WM_CHAR or WM_IME_CHAR coming by. It is let in as
    // the field does it, so the composition shown so far is replaced as it
    // should be, and then swapped for what the filter keeps of it. Where the
    // system gave it character by character instead, each met the filter on its
    // way.
    bool OnImeComposition(WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (!edit->OnKeyPress || !(lParam & GCS_RESULTSTR))
            return false;
        const std::wstring composed = CompositionResult();
        imeCharsSeen_ = false;
        result = CallDefault(WM_IME_COMPOSITION, wParam, lParam);
        if (!imeCharsSeen_ && edit)
            FilterInserted(composed);
        return true;
    }

    std::wstring CompositionResult() const {
        std::wstring text;
        HIMC context = ImmGetContext(window);
        if (!context)
            return text;
        const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
        if (bytes > 0) {
            text.resize(static_cast<std::size_t>(bytes) / sizeof(wchar_t));
            ImmGetCompositionStringW(context, GCS_RESULTSTR, text.data(), static_cast<DWORD>(bytes));
        }
        ImmReleaseContext(window, context);
        return text;
    }

    // The field leaves the caret just after what it inserted; anything else there
    // is not known to be the composition, and stays as it is.
    void FilterInserted(const std::wstring& composed) {
        DWORD start = 0;
        DWORD end = 0;
        CallDefault(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const std::size_t length = composed.size();
        if (length == 0 || start != end || end < length)
            return;
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
        text.resize(
            static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
        if (text.size() < end || text.compare(end - length, length, composed) != 0)
            return;
        const std::wstring kept = Filtered(composed);
        if (kept == composed)
            return;
        CallDefault(EM_SETSEL, end - length, end);
        CallDefault(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(kept.c_str()));
    }

    // What the handler keeps of a string, character by character.
    std::wstring Filtered(const std::wstring& composed) {
        std::wstring kept;
        for (std::size_t i = 0; i < composed.size() && edit;) {
            const bool pair = IS_HIGH_SURROGATE(composed[i]) && i + 1 < composed.size() &&
                              IS_LOW_SURROGATE(composed[i + 1]);
            const std::size_t units = pair ? 2 : 1;
            const char32_t character = pair ? 0x10000 + ((char32_t{composed[i]} - 0xD800) << 10) +
                                                  (char32_t{composed[i + 1]} - 0xDC00)
                                            : char32_t{composed[i]};
            char key = 0;
            switch (TEditAccess::Typed(*edit, character, key)) {
            case TTypedResult::Dropped:
                break;
            case TTypedResult::Kept:
                kept.append(composed, i, units);
                break;
            case TTypedResult::Replaced:
                kept += static_cast<wchar_t>(static_cast<unsigned char>(key));
                break;
            }
            i += units;
        }
        return kept;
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
    // Set by each composed character that came as WM_IME_CHAR.
    bool imeCharsSeen_ = false;
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewEditPeer(TEdit& edit) {
    return std::make_unique<EditHandle>(edit);
}
