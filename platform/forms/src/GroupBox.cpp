/*
 * Creates a group box's window and passes the caption on only when it differs.
 */
#include "Peer.h"

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner, forms_backend::NewGroupBoxPeer(*this)) {
    Peer().Create();
}

TGroupBox::~TGroupBox() = default;

void TGroupBox::SetCaption(std::string_view caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    Peer().SetText(caption_);
}
