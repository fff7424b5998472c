#include "Peer.h"

#include <algorithm>

TForm::TForm(TComponent* owner) : TWinControl(owner, forms_backend::NewFormPeer(*this)) {
    Peer().Create();
    if (TFormPaints* paints = Peer().Paints())
        // The slot paints there and then, so a change after it is paced anew.
        pacer_ = std::make_unique<TPaintPacer>(paints->Schedule(), [paints] { paints->PaintHeldNow(); });
    SetVisible(false);
    SetParentFont(false);
    SetColor(clBtnFace);
    ApplyWindowFlags();
    ApplyBounds();
}

TForm::~TForm() {
    // The controls go while our window still holds them.
    DestroyComponents();
}

// A frame is the tick's that opened it, or the event's outside any tick: a tick
// that comes before the frame's end has been handled asks the pacer afresh.
void TForm::ProgramChanged(TControlPeer& window) {
    TFormPaints* paints = Peer().Paints();
    if (!pacer_ || !paints) {
        window.Invalidate();
        return;
    }
    pacer_->Changed();
    const bool inFrame = frameOpen_ && frameTick_ == TTimerAccess::TicksBegun();
    if (inFrame) {
        paints->Paint(window);
        return;
    }
    if (!pacer_->Request()) {
        paints->Hold(window);
        return;
    }
    OpenFrame();
    paints->ReleaseHeld();
    paints->Paint(window);
}

void TForm::OpenFrame() {
    frameTick_ = TTimerAccess::TicksBegun();
    if (!frameOpen_) {
        frameOpen_ = true;
        Peer().Paints()->FrameOpened();
    }
}

void TFormAccess::SlotReached(TForm& form) {
    if (form.pacer_)
        form.pacer_->SlotReached();
}

void TFormAccess::FrameEnded(TForm& form) {
    form.frameOpen_ = false;
}

TPaintPacer* TFormAccess::Pacer(TForm& form) {
    return form.pacer_.get();
}

void TForm::SetCaption(std::string_view caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    Peer().SetText(caption_);
}

int TForm::ClientWidth() const {
    return clientWidth_;
}
int TForm::ClientHeight() const {
    return clientHeight_;
}

void TForm::SetClientWidth(int width) {
    clientWidth_ = std::max(0, width);
    ApplyBounds();
}

void TForm::SetClientHeight(int height) {
    clientHeight_ = std::max(0, height);
    ApplyBounds();
}

void TForm::SetBounds(int left, int top, int width, int height) {
    // The frame keeps its thickness; the client area takes the rest.
    clientWidth_ = std::max(0, width - (Width() - clientWidth_));
    clientHeight_ = std::max(0, height - (Height() - clientHeight_));
    UpdateBounds(left, top, Width(), Height());
    ApplyBounds();
}

// The frame's size follows from the client area's; the window reports it back
// (TFormAccess::FrameChanged).
void TForm::ApplyBounds() {
    Peer().PlaceFrame(Left(), Top(), clientWidth_, clientHeight_, borderStyle_ == bsSizeable);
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
    Peer().SetWindowStyle(borderStyle_, borderIcons_, formStyle_);
}

void TForm::Show() {
    SetVisible(true);
    Peer().BringToFront(formStyle_);
    if (!Peer().HoldsFocus()) {
        // Like a dialog: the first field in tab order starts with the focus, and
        // with its text selected, so that typing replaces it.
        std::vector<TWinControl*> chain;
        CollectFocusChain(chain);
        for (TWinControl* control : chain)
            if (control->Visible() && control->Enabled()) {
                control->SetFocus();
                control->Entered();
                break;
            }
    }
    Peer().Shown();
}

void TForm::Hide() {
    SetVisible(false);
}

void TForm::Close() {
    Peer().Close();
}

void TForm::AfterConstruction() {
    if (created_)
        return;
    created_ = true;
    if (OnCreate)
        InvokeHandler([this] { OnCreate(this); });
}

void TFormAccess::Closed(TForm& form) {
    if (Application && Application->MainForm() == &form)
        Application->Terminate();
}
