/*
 * Reports a changed picture or stretch to the form, which decides when to paint, and hands pointer
 * events to the program's handlers where they are set.
 */
#include "Peer.h"

TImage::TImage(TComponent* owner) : TGraphicControl(owner, forms_backend::NewImagePeer(*this)) {
    Peer().Create();
    picture_.OnChange = [this] { ProgramChanged(); };
}

TImage::~TImage() {
    // The picture outlives this body, so its handler must not reach a half-destroyed image.
    picture_.OnChange = nullptr;
}

void TImage::SetStretch(bool stretch) {
    if (stretch == stretch_)
        return;
    stretch_ = stretch;
    ProgramChanged();
}

void TImageAccess::MouseMove(TImage& image, TShiftState shift, int x, int y) {
    if (image.OnMouseMove)
        InvokeHandler([&] { image.OnMouseMove(&image, shift, x, y); });
}

void TImageAccess::MouseEnter(TImage& image) {
    if (image.OnMouseEnter)
        InvokeHandler([&] { image.OnMouseEnter(&image); });
}

void TImageAccess::MouseLeave(TImage& image) {
    if (image.OnMouseLeave)
        InvokeHandler([&] { image.OnMouseLeave(&image); });
}
