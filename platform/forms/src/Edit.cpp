/*
 * Passes new text to an edit's window and key events to the program's handlers, whose verdict on a
 * typed character goes back to the caller.
 */
#include "Peer.h"

TEdit::TEdit(TComponent* owner) : TWinControl(owner, forms_backend::NewEditPeer(*this)) {
    Peer().Create();
}

TEdit::~TEdit() {
    // No text change may reach a half-destroyed edit.
    Peer().Detach();
}

void TEdit::SetText(std::string_view text) {
    if (text == text_)
        return;
    text_ = text;
    Peer().SetText(text_);
}

void TEdit::Entered() {
    Peer().SelectAll();
}

TTypedResult TEditAccess::Typed(TEdit& edit, char32_t character, char& key) {
    // The handler sees a single char, so a character beyond ASCII reaches it as '?'; if it leaves
    // that alone, the result is Kept.
    const char original = character < 0x80 ? static_cast<char>(character) : '?';
    key = original;
    bool failed = true;
    InvokeHandler([&] {
        edit.OnKeyPress(&edit, key);
        failed = false;
    });
    if (failed || key == 0)
        return TTypedResult::Dropped;
    return key == original ? TTypedResult::Kept : TTypedResult::Replaced;
}

bool TEditAccess::KeyUp(TEdit& edit, WORD& key, bool repeat, TShiftState shift) {
    // Erased before the handler is looked at, so a release is forgotten even without OnKeyUp.
    const bool pressedHere = !repeat && edit.pressed_.erase(key) > 0;
    if (!edit.OnKeyUp || !pressedHere || key == 0)
        return false;
    InvokeHandler([&] { edit.OnKeyUp(&edit, key, shift); });
    return true;
}
