// What the coordinate fields must compute, written the slow and plain way: the
// grammar checked character by character, numbers held in 64 bits, wrap-around
// done as an explicit modulo 2^32. The fuzz targets compare the program's core
// with these on every input and stop at the first disagreement.
#pragma once

#include "core/CoordinateFields.h"
#include "core/FieldValue.h"
#include "core/TickReadout.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace reference {

// Empty and "-" are 0; otherwise an optional minus, then one or more ASCII digits,
// whose value must lie in [-2^31, 2^31 - 1].
inline std::optional<std::int32_t> ParseField(std::string_view text) {
    if (text.empty() || text == "-")
        return 0;
    bool negative = false;
    if (text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    // Leading zeros add nothing; more than ten significant digits is out of range
    // whatever they are, and ten always fit in 64 bits.
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);
    if (text.size() > 10)
        return std::nullopt;
    std::int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc{} || end != text.data() + text.size())
        std::abort(); // the checks above leave only plain digits
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The 32-bit two's complement value congruent to v modulo 2^32.
inline std::int32_t Wrap(std::int64_t v) {
    constexpr std::int64_t Modulus = std::int64_t{1} << 32;
    std::int64_t r = ((v % Modulus) + Modulus) % Modulus;
    if (r >= Modulus / 2)
        r -= Modulus;
    return static_cast<std::int32_t>(r);
}

inline std::string Axis(std::int32_t coordinate, std::string_view originText) {
    const std::optional<std::int32_t> origin = ParseField(originText);
    if (!origin)
        return "?";
    return std::to_string(Wrap(std::int64_t{coordinate} - *origin));
}

inline std::string Relative(TPoint pointer, std::string_view originX, std::string_view originY) {
    return Axis(pointer.X, originX) + ", " + Axis(pointer.Y, originY);
}

inline std::string ErrorMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value.";
}

// A disagreement: says what and where on stderr, then crashes so that libFuzzer
// keeps the input.
[[noreturn]] inline void Mismatch(const char* what, std::string_view input, const std::string& got,
                                  const std::string& want) {
    std::fprintf(stderr, "MISMATCH in %s for input of %zu bytes\n  got:  %s\n  want: %s\n", what,
                 input.size(), got.c_str(), want.c_str());
    std::abort();
}

inline std::string Describe(const FieldConversion& c) {
    return c.Ok() ? "ok " + std::to_string(c.Value()) + " text='" + c.Text() + "'"
                  : "failure text='" + c.Text() + "' message=" + c.ErrorMessage();
}

inline std::string DescribeWanted(std::string_view text, const std::optional<std::int32_t>& v) {
    return v ? "ok " + std::to_string(*v) + " text=''"
             : "failure text='" + std::string(text) + "' message=" + ErrorMessage(text);
}

inline void CheckFieldValue(std::string_view text) {
    const FieldConversion got = ::FieldValue(text);
    const std::optional<std::int32_t> want = ParseField(text);
    const bool agree = want ? got.Ok() && got.Value() == *want && got.Text().empty()
                            : !got.Ok() && got.Text() == text && got.ErrorMessage() == ErrorMessage(text);
    if (!agree)
        Mismatch("FieldValue", text, Describe(got), DescribeWanted(text, want));
}

inline void CheckRelativeText(TPoint pointer, std::string_view originX, std::string_view originY) {
    const std::string got = ::RelativeText(pointer, originX, originY);
    const std::string want = Relative(pointer, originX, originY);
    if (got != want)
        Mismatch("RelativeText", std::string(originX) + "|" + std::string(originY), got, want);
}

// Fields are read origin X, offset X, origin Y, offset Y; the first that is not a
// number is the failure.
inline void CheckJumpTarget(std::string_view originX, std::string_view originY, std::string_view offsetX,
                            std::string_view offsetY) {
    const auto got = ::JumpTarget(originX, originY, offsetX, offsetY);
    const std::string_view order[] = {originX, offsetX, originY, offsetY};
    std::int64_t values[4] = {};
    const std::string input = std::string(originX) + "|" + std::string(originY) + "|" + std::string(offsetX) +
                              "|" + std::string(offsetY);
    for (int i = 0; i < 4; ++i) {
        const std::optional<std::int32_t> v = ParseField(order[i]);
        if (!v) {
            const auto* failure = std::get_if<FieldConversion>(&got);
            if (!failure || failure->Ok() || failure->Text() != order[i] ||
                failure->ErrorMessage() != ErrorMessage(order[i]))
                Mismatch("JumpTarget", input, failure ? Describe(*failure) : "a target",
                         "failure of field " + std::to_string(i) + " '" + std::string(order[i]) + "'");
            return;
        }
        values[i] = *v;
    }
    const TPoint want{Wrap(values[0] + values[1]), Wrap(values[2] + values[3])};
    const auto* point = std::get_if<TPoint>(&got);
    if (!point || !(*point == want))
        Mismatch("JumpTarget", input,
                 point ? std::to_string(point->X) + ", " + std::to_string(point->Y) : "a failure",
                 std::to_string(want.X) + ", " + std::to_string(want.Y));
}

// Splits at the first count - 1 newlines; the last part keeps the rest.
template <std::size_t N> void SplitLines(std::string_view input, std::string_view (&parts)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const std::size_t end = input.find('\n');
        parts[i] = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    }
    parts[N - 1] = input;
}

// The oracle itself, on answers worked out by hand: a differential check is only
// as good as its reference.
inline void SelfCheck() {
    const bool right =
        ParseField("") == 0 && ParseField("-") == 0 && ParseField("-0") == 0 && ParseField("007") == 7 &&
        ParseField("2147483647") == INT32_MAX && ParseField("-2147483648") == INT32_MIN &&
        ParseField("000000000002147483647") == INT32_MAX && !ParseField("2147483648") &&
        !ParseField("-2147483649") && !ParseField("--") && !ParseField("+1") && !ParseField("1-") &&
        !ParseField(" 1") && !ParseField("99999999999") && Wrap(std::int64_t{INT32_MAX} + 1) == INT32_MIN &&
        Wrap(-(std::int64_t{1} << 32) - 1) == -1 && Relative({5, -3}, "7", "x") == "-2, ?";
    if (!right) {
        std::fputs("the reference computation is wrong\n", stderr);
        std::abort();
    }
}

} // namespace reference
