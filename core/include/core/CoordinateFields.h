// What the coordinate fields accept as they are typed into, and where a jump
// takes the pointer.
#pragma once

#include "core/FieldValue.h"
#include "core/Point.h"

#include <string_view>
#include <variant>

inline constexpr char BackspaceKey = 8;

// The character a field receives for a typed one: digits, "-" and backspace pass
// unchanged; anything else becomes 0, which the field ignores.
constexpr char FilterFieldKey(char key) {
    return ((key >= '0' && key <= '9') || key == '-' || key == BackspaceKey) ? key : '\0';
}

// Origin plus offset on each axis, wrapping at 32 bits. The fields are converted
// in the order origin X, offset X, origin Y, offset Y, and the first one that is
// not a number is the failure returned (its text names the field's content).
std::variant<TPoint, FieldConversion> JumpTarget(std::string_view originX, std::string_view originY,
                                                 std::string_view offsetX, std::string_view offsetY);
