// The main window as data: its properties, and every control with its parent,
// place and size (96-dpi pixels, relative to the parent's client area), initial
// text and tab order. Label sizes are those of the initial captions; labels size
// themselves to whatever they show.
#include "ui/Unit1Form.h"

#include "core/MagnifierGeometry.h"

namespace {

using K = ControlKind;

// clang-format off
constexpr ControlDescription Form1Controls[] = {
    // name        kind          parent       left top  width height text              tab  interval
    {"Label1",    K::Label,     "Form1",       8,   8,   25, 13, "Color"},
    {"Label5",    K::Label,     "Form1",      39,   8,    6, 13, "0"},
    {"Label2",    K::Label,     "Form1",       8,  27,   19, 13, "X, Y"},
    {"Label6",    K::Label,     "Form1",      39,  27,    6, 13, "0"},
    {"Label4",    K::Label,     "Form1",       8,  46,   22, 13, "WEB"},
    {"Label8",    K::Label,     "Form1",      39,  46,   36, 13, "000000"},
    {"Panel1",    K::Panel,     "Form1",     111,  14,  195, 134, "",               0},
    {"Image1",    K::Image,     "Panel1",      2,   2, FrameWidth, FrameHeight, ""},
    {"GroupBox1", K::GroupBox,  "Form1",       8,  65,   97, 88, "DISPCOORD",       1},
    {"Label3",    K::Label,     "GroupBox1",  11,  19,    6, 13, "X"},
    {"Edit1",     K::Edit,      "GroupBox1",  26,  16,   63, 21, "0",               0},
    {"Label7",    K::Label,     "GroupBox1",  11,  46,    6, 13, "Y"},
    {"Edit2",     K::Edit,      "GroupBox1",  26,  43,   63, 21, "0",               1},
    {"Label9",    K::Label,     "GroupBox1",  11,  68,   19, 13, "X, Y"},
    {"Label10",   K::Label,     "GroupBox1",  42,  68,    6, 13, "0"},
    {"GroupBox2", K::GroupBox,  "Form1",       8, 159,  298, 50, "Переход",         2},
    {"Label11",   K::Label,     "GroupBox2",  11,  19,    6, 13, "X"},
    {"Edit3",     K::Edit,      "GroupBox2",  26,  16,   71, 21, "",                0},
    {"Label12",   K::Label,     "GroupBox2", 106,  19,    6, 13, "Y"},
    {"Edit4",     K::Edit,      "GroupBox2", 118,  16,   71, 21, "",                1},
    {"Label13",   K::Label,     "GroupBox2", 213,  13,   72, 13, "Для перехода"},
    {"Label14",   K::Label,     "GroupBox2", 213,  27,   67, 13, "нажми ENTER"},
    {"Timer1",    K::Timer,     "Form1",       0,   0,    0,  0, "",               -1,  1},
};
// clang-format on

} // namespace

const FormDescription& Form1Description() {
    static const FormDescription description{
        .name = "Form1",
        .caption = "Tivorel",
        .left = 0,
        .top = 0,
        .clientWidth = 314,
        .clientHeight = 220,
        .borderStyle = bsSingle,
        .borderIcons = TBorderIcons{biSystemMenu},
        .formStyle = fsStayOnTop,
        .color = clBtnFace,
        .fontName = "Tahoma",
        .fontPixelHeight = 11,
        .controls = Form1Controls,
    };
    return description;
}
