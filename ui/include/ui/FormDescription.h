// A form described as data: the window's properties and one row per control, in
// creation order. LoadForm builds the controls from it; the window module then
// looks its controls up by name and binds its handlers.
#pragma once

#include "forms/Edit.h"
#include "forms/Form.h"
#include "forms/GroupBox.h"
#include "forms/Image.h"
#include "forms/Label.h"
#include "forms/Panel.h"
#include "forms/Timer.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

enum class ControlKind { Label, Edit, GroupBox, Panel, Image, Timer };

struct ControlDescription {
    std::string_view name;
    ControlKind kind;
    std::string_view parent; // the form's own name for top-level controls
    int left, top, width, height;
    std::string_view text; // caption, or the initial text of a field
    int tabOrder = -1;     // -1: keep the creation order
    unsigned interval = 0; // timers only, milliseconds
};

struct FormDescription {
    std::string_view name;
    std::string_view caption;
    int left, top;
    int clientWidth, clientHeight;
    TFormBorderStyle borderStyle;
    TBorderIcons borderIcons;
    TFormStyle formStyle;
    TColor color;
    std::string_view fontName;
    int fontPixelHeight;
    std::span<const ControlDescription> controls;
};

void LoadForm(TForm& form, const FormDescription& description);

// Thrown when a description does not hold together: a parent named before it is
// made, or a control that the window module looks up and does not find. It is a
// fault of the program itself, reported at start in every build.
class FormDescriptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The control of that name and kind; FormDescriptionError when there is none.
template <class T> T* RequireControl(const TComponent& owner, std::string_view name) {
    auto* control = dynamic_cast<T*>(owner.FindComponent(name));
    if (!control)
        throw FormDescriptionError("the window has no control '" + std::string(name) +
                                   "' of the kind it needs");
    return control;
}
