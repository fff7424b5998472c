/*
 * Maps a Qt key code and its modifiers to a Windows virtual-key code, which the edit field passes
 * on for key presses and releases. Contiguous ranges are computed, keypad operators come next, and
 * a table settles the rest.
 */
#include "QtBackend.h"

#include <array>
#include <utility>

namespace forms_qt {

WORD VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers & Qt::KeypadModifier;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<WORD>('A' + (qtKey - Qt::Key_A));
    // Key_5 gives 0x65 on the keypad and 0x35 ('5') elsewhere.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<WORD>((keypad ? 0x60 : '0') + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<WORD>(0x70 + (qtKey - Qt::Key_F1));
    // Must run before the table, which would give the keypad's plus, minus, period, comma and
    // slash their main-keyboard codes. Other keypad keys, such as Enter or the arrows, fall
    // through to it.
    if (keypad) {
        switch (qtKey) {
        case Qt::Key_Asterisk:
            return 0x6A;
        case Qt::Key_Plus:
            return 0x6B;
        case Qt::Key_Minus:
            return 0x6D;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return 0x6E;
        case Qt::Key_Slash:
            return 0x6F;
        default:
            break;
        }
    }
    // Qt names some keys by the character typed, so Equal and Plus share 0xBB, and Minus and
    // Underscore share 0xBD. The array size must grow with each added entry.
    static constexpr std::array<std::pair<int, WORD>, 38> table{{
        {Qt::Key_Backspace, 0x08},   {Qt::Key_Tab, 0x09},        {Qt::Key_Backtab, 0x09},
        {Qt::Key_Return, 0x0D},      {Qt::Key_Enter, 0x0D},      {Qt::Key_Shift, 0x10},
        {Qt::Key_Control, 0x11},     {Qt::Key_Alt, 0x12},        {Qt::Key_Pause, 0x13},
        {Qt::Key_CapsLock, 0x14},    {Qt::Key_Escape, 0x1B},     {Qt::Key_Space, 0x20},
        {Qt::Key_PageUp, 0x21},      {Qt::Key_PageDown, 0x22},   {Qt::Key_End, 0x23},
        {Qt::Key_Home, 0x24},        {Qt::Key_Left, 0x25},       {Qt::Key_Up, 0x26},
        {Qt::Key_Right, 0x27},       {Qt::Key_Down, 0x28},       {Qt::Key_Print, 0x2C},
        {Qt::Key_Insert, 0x2D},      {Qt::Key_Delete, 0x2E},     {Qt::Key_Meta, 0x5B},
        {Qt::Key_Menu, 0x5D},        {Qt::Key_NumLock, 0x90},    {Qt::Key_ScrollLock, 0x91},
        {Qt::Key_Semicolon, 0xBA},   {Qt::Key_Equal, 0xBB},      {Qt::Key_Plus, 0xBB},
        {Qt::Key_Comma, 0xBC},       {Qt::Key_Minus, 0xBD},      {Qt::Key_Underscore, 0xBD},
        {Qt::Key_Period, 0xBE},      {Qt::Key_Slash, 0xBF},      {Qt::Key_QuoteLeft, 0xC0},
        {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Apostrophe, 0xDE},
    }};
    for (const auto& [key, virtualKey] : table)
        if (key == qtKey)
            return virtualKey;
    // Zero means the key has no mapping here.
    return 0;
}

} // namespace forms_qt
