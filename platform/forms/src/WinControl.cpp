// Windowed controls: their children, the focus and the order Tab visits them in.
#include "Peer.h"

#include <algorithm>
#include <cstddef>

TWinControl::~TWinControl() {
    DestroyComponents();
    // Children that belong to someone else outlive our window on their own.
    while (!controls_.empty())
        controls_.back()->SetParent(nullptr);
}

void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
        tabList_.push_back(windowed);
        UpdateFocusChain();
    }
}

void TWinControl::RemoveControl(TControl* control) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), control), tabList_.end());
}

int TWinControl::TabOrder() const {
    if (!Parent())
        return -1;
    const auto& list = Parent()->tabList_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int order) {
    TWinControl* parent = Parent();
    if (!parent)
        return;
    auto& list = parent->tabList_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    const auto position = std::clamp<std::ptrdiff_t>(order, 0, static_cast<std::ptrdiff_t>(list.size()));
    list.insert(list.begin() + position, this);
    parent->UpdateFocusChain();
}

bool TWinControl::Focused() const {
    return Peer().Focused();
}

void TWinControl::SetFocus() {
    Peer().SetFocus();
}

void TWinControl::CollectFocusChain(std::vector<TWinControl*>& chain) const {
    for (TWinControl* child : tabList_) {
        if (child->Peer().TabStop())
            chain.push_back(child);
        child->CollectFocusChain(chain);
    }
}

// Tab walks the windowed controls depth first, each parent's children in their
// TabOrder, so the order inside a group box stays together.
void TWinControl::UpdateFocusChain() {
    const TWinControl* root = this;
    while (root->Parent())
        root = root->Parent();
    std::vector<TWinControl*> chain;
    root->CollectFocusChain(chain);
    std::vector<TControlPeer*> children;
    for (TWinControl* child : tabList_)
        children.push_back(&child->Peer());
    std::vector<TControlPeer*> formChain;
    for (TWinControl* control : chain)
        formChain.push_back(&control->Peer());
    Peer().SetTabOrder(children, formChain);
}
