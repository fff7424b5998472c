#include "Peer.h"

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner, forms_backend::NewLabelPeer(*this)) {
    Peer().Create();
    AdjustSize();
}

TLabel::~TLabel() = default;

void TLabel::SetCaption(std::string_view caption) {
    // The readouts are set on every tick, mostly to the text they already show.
    if (caption == caption_)
        return;
    caption_ = caption;
    // Marked before the window takes the text, which may ask for its paint.
    ProgramChanged();
    Peer().SetText(caption_);
    AdjustSize();
}

void TLabel::SetAutoSize(bool autoSize) {
    if (autoSize == autoSize_)
        return;
    autoSize_ = autoSize;
    AdjustSize();
}

void TLabel::AdjustSize() {
    if (!autoSize_)
        return;
    const TTextExtent extent = Peer().Measure(caption_);
    // Most new readouts are as wide as the old ones: then the window stays as it is.
    if (!extent.measured || (!extent.changed && extent.width == Width() && extent.height == Height()))
        return;
    UpdateBounds(Left(), Top(), extent.width, extent.height);
    ApplyBounds();
}
