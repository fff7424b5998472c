/*
 * Turns four field texts into a point, origin plus offset on each axis, or hands back the first
 * conversion that fails.
 */
#include "core/CoordinateFields.h"

#include "WrapArithmetic.h"

std::variant<TPoint, FieldConversion> JumpTarget(std::string_view originX, std::string_view originY,
                                                 std::string_view offsetX, std::string_view offsetY) {
    // Sets which bad field is reported first; the sums below rely on these index pairs.
    const std::string_view order[] = {originX, offsetX, originY, offsetY};
    std::int32_t values[4] = {};
    for (int i = 0; i < 4; ++i) {
        FieldConversion conversion = FieldValue(order[i]);
        if (!conversion)
            return conversion;
        values[i] = conversion.Value();
    }
    return TPoint{WrapAdd(values[0], values[1]), WrapAdd(values[2], values[3])};
}
