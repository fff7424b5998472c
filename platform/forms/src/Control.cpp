// A control's properties and how they reach its window: the rules are here, the
// window is the peer's.
#include "Peer.h"

#include <algorithm>

TControl::TControl(TComponent* owner, std::unique_ptr<TControlPeer> peer)
    : TComponent(owner), peer_(std::move(peer)) {
    font_.OnChange = [this] {
        if (inheritingFont_)
            return;
        parentFont_ = false;
        ApplyFont();
    };
}

TControl::~TControl() {
    DestroyComponents();
    // The peer's window goes with it, and out of its parent window as well.
    if (parent_)
        parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_)
        return;
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = parent;
    if (!peer_->SetParent(parent ? parent->peer_.get() : nullptr) || !parent)
        return;
    parent->InsertControl(this);
    ApplyPalette();
    if (parentFont_)
        InheritFont(parent->Font());
    // The new parent may sit on a monitor of another DPI.
    peer_->Rescale();
    ApplyBounds();
    peer_->SetVisible(visible_);
}

void TControl::UpdateBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    UpdateBounds(left, top, width, height);
    ApplyBounds();
}

void TControl::ApplyBounds() {
    peer_->SetBounds(left_, top_, width_, height_);
}

// The form comes from the controls' own tree: asking the window system which
// window is the root would cost calls on the tick's path.
void TControl::ProgramChanged() {
    TControl* top = this;
    while (TWinControl* parent = top->parent_)
        top = parent;
    if (auto* form = dynamic_cast<TForm*>(top))
        form->ProgramChanged(*peer_);
    else
        peer_->Invalidate();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    peer_->SetVisible(visible);
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    peer_->SetEnabled(enabled);
}

void TControl::SetColor(TColor color) {
    color_ = color;
    ownColor_ = true;
    ApplyPalette();
}

TColor TControl::ShownColor() const {
    return ownColor_ || !parent_ ? color_ : parent_->ShownColor();
}

// A control without a colour of its own shows its parent's, and so do its own
// children that have none.
void TControl::ApplyPalette() {
    peer_->SetColors({ShownColor(), ownColor_, font_.Color(), !parentFont_});
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (TControl* child : self->controls_)
            if (!child->ownColor_)
                child->ApplyPalette();
}

void TControl::SetParentFont(bool parentFont) {
    if (parentFont == parentFont_)
        return;
    parentFont_ = parentFont;
    if (parentFont_ && parent_)
        InheritFont(parent_->Font());
    ApplyFont();
}

void TControl::ApplyFont() {
    peer_->SetFont(font_, parentFont_);
    // The font's colour is the text colour.
    ApplyPalette();
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (TControl* child : self->controls_)
            if (child->parentFont_)
                child->InheritFont(font_);
}

// Takes the parent's font as its own, down through the children that follow it.
void TControl::InheritFont(const TFont& from) {
    inheritingFont_ = true;
    font_.SetName(from.Name());
    // The resolution first, then the height in pixels as it stands: going through
    // points would round most heights (14 px at 96 dpi is 10.5 pt) to another.
    font_.SetPixelsPerInch(from.PixelsPerInch());
    font_.SetHeight(from.Height());
    font_.SetBold(from.Bold());
    font_.SetColor(from.Color());
    inheritingFont_ = false;
    ApplyFont();
}

// What only some kinds of window have: nothing, for the others.
void TControlPeer::SetTabOrder(std::span<TControlPeer* const>, std::span<TControlPeer* const>) {}
void TControlPeer::PlaceFrame(int, int, int, int, bool) {}
void TControlPeer::SetWindowStyle(TFormBorderStyle, TBorderIcons, TFormStyle) {}
void TControlPeer::BringToFront(TFormStyle) {}
bool TControlPeer::HoldsFocus() const {
    return false;
}
TTextExtent TControlPeer::Measure(std::string_view) {
    return {};
}
