/*
 * Formats one tick's pointer, colour and origin fields as text. The append helpers take a write
 * position and return the next one, so a list of numbers is built in a stack buffer and copied
 * into its string once, by length, without a terminator. They do not check for space: the caller's
 * buffer must have room.
 */
#include "core/TickReadout.h"

#include "core/FieldValue.h"
#include "WrapArithmetic.h"

#include <array>
#include <charconv>

namespace {

// Enough for two 32-bit numbers with their signs and the separator.
using TextBuffer = std::array<char, 32>;

// The longest value, -2147483648, takes exactly 11 characters, so the conversion cannot run out of
// room and its error code is not looked at.
char* AppendNumber(char* out, std::int32_t value) {
    return std::to_chars(out, out + 11, value).ptr;
}

char* AppendSeparator(char* out) {
    *out++ = ',';
    *out++ = ' ';
    return out;
}

std::string PairText(std::int32_t first, std::int32_t second) {
    TextBuffer buffer;
    char* end = AppendNumber(buffer.data(), first);
    end = AppendSeparator(end);
    end = AppendNumber(end, second);
    return std::string(buffer.data(), end);
}

// An empty origin or a lone "-" converts to 0, so the axis shows the plain coordinate; 120 against
// "-30" gives 150.
char* AppendAxis(char* out, std::int32_t coordinate, std::string_view originText) {
    const FieldConversion origin = FieldValue(originText);
    if (!origin) {
        *out++ = '?';
        return out;
    }
    return AppendNumber(out, WrapSubtract(coordinate, origin.Value()));
}

} // namespace

ColorReadout MakeColorReadout(ColorValue color) {
    ColorReadout readout;
    readout.Red = static_cast<int>(color & 0xFF);
    readout.Green = static_cast<int>((color >> 8) & 0xFF);
    readout.Blue = static_cast<int>((color >> 16) & 0xFF);

    static constexpr char Hex[] = "0123456789ABCDEF";
    const int components[] = {readout.Red, readout.Green, readout.Blue};
    char web[6];
    for (int i = 0; i < 3; ++i) {
        // High half first: 200 is 0xC8 and gives "C8", while 5 keeps its leading zero as "05".
        web[2 * i] = Hex[components[i] >> 4];
        web[2 * i + 1] = Hex[components[i] & 0xF];
    }
    readout.WebText.assign(web, sizeof web);

    TextBuffer buffer;
    char* end = AppendNumber(buffer.data(), readout.Red);
    end = AppendSeparator(end);
    end = AppendNumber(end, readout.Green);
    end = AppendSeparator(end);
    end = AppendNumber(end, readout.Blue);
    readout.ColorText.assign(buffer.data(), end);
    return readout;
}

std::string PointerText(TPoint pointer) {
    return PairText(pointer.X, pointer.Y);
}

std::string RelativeText(TPoint pointer, std::string_view originX, std::string_view originY) {
    TextBuffer buffer;
    // The X origin is converted before the Y origin.
    char* end = AppendAxis(buffer.data(), pointer.X, originX);
    end = AppendSeparator(end);
    end = AppendAxis(end, pointer.Y, originY);
    return std::string(buffer.data(), end);
}

TickReadout SampleTick(TPoint pointer, bool signal, ColorValue color, std::string_view originX,
                       std::string_view originY) {
    TickReadout readout;
    if (signal) {
        ColorReadout colour = MakeColorReadout(color);
        readout.WebText = std::move(colour.WebText);
        readout.ColorText = std::move(colour.ColorText);
    } else {
        // Without a signal only the colour texts are replaced; the pointer and relative texts
        // below stay live.
        readout.WebText = NoSignalText;
        readout.ColorText = NoSignalText;
    }
    readout.PointerText = PointerText(pointer);
    readout.RelativeText = RelativeText(pointer, originX, originY);
    return readout;
}
