/*
 * Builds a form in two passes over its description's rows. The first pass creates each control and
 * names it. A later row that gives that name as its parent is then matched by a lookup on the
 * form. The second pass sets the tab orders the rows ask for. A parent that cannot be resolved
 * stops the load with an exception.
 */
#include "ui/FormDescription.h"

#include <string>

namespace {

// The form's own name gives the form itself; any other name must belong to a component already
// built. The cast also rejects a component that is not a TWinControl, so a wrong kind and an
// unknown name end in the same error.
TWinControl* ParentOf(TForm& form, const FormDescription& description, std::string_view parent) {
    if (parent == description.name)
        return &form;
    // The description lists parents before their children.
    auto* found = dynamic_cast<TWinControl*>(form.FindComponent(parent));
    if (!found)
        throw FormDescriptionError("the window has no container '" + std::string(parent) +
                                   "' before the controls placed in it");
    return found;
}

// A new control of the description's kind, named, and placed in its parent.
template <class T> T* Create(TForm& form, TWinControl* parent, const ControlDescription& d) {
    // The form is the owner even when the parent is a group box or panel, so FindComponent on the
    // form reaches controls at any depth.
    auto* control = new T(&form);
    control->SetName(std::string(d.name));
    control->SetParent(parent);
    control->SetBounds(d.left, d.top, d.width, d.height);
    return control;
}

} // namespace

void LoadForm(TForm& form, const FormDescription& description) {
    form.SetName(std::string(description.name));
    form.SetCaption(description.caption);
    form.SetBorderStyle(description.borderStyle);
    form.SetBorderIcons(description.borderIcons);
    form.SetFormStyle(description.formStyle);
    form.SetColor(description.color);
    form.Font().SetName(std::string(description.fontName));
    form.Font().SetHeight(description.fontPixelHeight);
    form.SetLeft(description.left);
    form.SetTop(description.top);
    form.SetClientWidth(description.clientWidth);
    form.SetClientHeight(description.clientHeight);

    for (const ControlDescription& d : description.controls) {
        // A timer has no place in the window, so its row's parent and bounds are never read.
        TWinControl* parent = d.kind == ControlKind::Timer ? nullptr : ParentOf(form, description, d.parent);
        switch (d.kind) {
        case ControlKind::Label:
            Create<TLabel>(form, parent, d)->SetCaption(d.text);
            break;
        case ControlKind::Edit:
            Create<TEdit>(form, parent, d)->SetText(d.text);
            break;
        case ControlKind::GroupBox:
            Create<TGroupBox>(form, parent, d)->SetCaption(d.text);
            break;
        // The row's text is not used for a panel.
        case ControlKind::Panel: {
            auto* panel = Create<TPanel>(form, parent, d);
            panel->SetBevelInner(bvLowered);
            panel->SetBevelOuter(bvLowered);
            break;
        }
        case ControlKind::Image:
            Create<TImage>(form, parent, d)->SetStretch(true);
            break;
        case ControlKind::Timer: {
            auto* timer = new TTimer(&form);
            timer->SetName(std::string(d.name));
            timer->SetInterval(d.interval);
            break;
        }
        }
    }
    // Tab orders are applied once every sibling exists, so each lands where it says.
    for (const ControlDescription& d : description.controls)
        if (d.tabOrder >= 0)
            if (auto* control = dynamic_cast<TWinControl*>(form.FindComponent(d.name)))
                control->SetTabOrder(d.tabOrder);
}
