// What every backend's windowed controls share: their children and the order Tab
// visits them in. How that order reaches the window system is the backend's
// (UpdateFocusChain).
#include "forms/Controls.h"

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
