/*
 * Panels get their window from the backend when constructed; later bevel changes are stored and
 * reported through ProgramChanged, equal values being ignored.
 */
#include "Peer.h"

TPanel::TPanel(TComponent* owner) : TWinControl(owner, forms_backend::NewPanelPeer(*this)) {
    Peer().Create();
}

TPanel::~TPanel() = default;

void TPanel::SetBevelOuter(TBevelCut cut) {
    if (cut == bevelOuter_)
        return;
    bevelOuter_ = cut;
    ProgramChanged();
}

void TPanel::SetBevelInner(TBevelCut cut) {
    if (cut == bevelInner_)
        return;
    bevelInner_ = cut;
    ProgramChanged();
}
