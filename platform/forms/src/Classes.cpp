/*
 * Ties components into an ownership tree: a component joins its owner's list when constructed and
 * leaves it when destroyed, and an owner deletes whatever it still holds.
 */
#include "forms/Classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        // Newest first, and read afresh each round, because a destructor may change the list.
        TComponent* last = components_.back();
        // The component removes itself from our list as it goes.
        delete last;
    }
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    for (TComponent* component : components_)
        if (component->Name() == name)
            return component;
    return nullptr;
}
