// A form described as data: the window's properties and one row per control, in
// creation order. LoadForm builds the controls from it; the window module then
// looks its controls up by name and binds its handlers.
#pragma once

#include "Forms.h"

#include <span>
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
