#include "core/FieldValue.h"

#include <limits>

std::string FieldConversion::ErrorMessage() const {
    return "'" + text_ + "' is not a valid integer value.";
}

FieldConversion FieldValue(std::string_view text) {
    if (text.empty() || text == "-")
        return FieldConversion::Success(0);
    const bool negative = text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    // Magnitude of the most negative value; a positive one may be one less.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    std::uint64_t magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return FieldConversion::Failure(text);
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        // Stops at the first digit past the range, so a long run of digits costs
        // one pass and never overflows the accumulator.
        if (magnitude > limit)
            return FieldConversion::Failure(text);
    }
    if (digits.empty())
        return FieldConversion::Failure(text);
    const auto value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                                : static_cast<std::int32_t>(magnitude);
    return FieldConversion::Success(value);
}
