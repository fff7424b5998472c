// The number in a coordinate field. The empty text and a lone "-" count as 0;
// otherwise the text must be an optional "-" followed by decimal digits that fit a
// signed 32-bit integer. Anything else is a failure that keeps the offending text,
// so the caller can say what was wrong; nothing is thrown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class FieldConversion {
  public:
    static FieldConversion Success(std::int32_t value) { return FieldConversion(value); }
    static FieldConversion Failure(std::string_view text) { return FieldConversion(std::string(text)); }

    bool Ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // Only meaningful when Ok().
    std::int32_t Value() const { return value_; }
    // The text that could not be converted (empty on success).
    const std::string& Text() const { return text_; }
    // "'<text>' is not a valid integer value."
    std::string ErrorMessage() const;

  private:
    explicit FieldConversion(std::int32_t value) : ok_(true), value_(value) {}
    explicit FieldConversion(std::string text) : text_(std::move(text)) {}

    bool ok_ = false;
    std::int32_t value_ = 0;
    std::string text_;
};

FieldConversion FieldValue(std::string_view text);
