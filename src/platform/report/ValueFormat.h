#pragma once
// The toolkit's one-value format strings for numbers in report items:
// "%[width][.precision]<letter>", where the letter is
//   n  number with thousand separators ("%2.0n": 1.234.567),
//   m  currency amount: the currency string in front, "-" before it when negative
//      ("%2.2m": $1.234.567,89, -$5,00),
//   f  fixed number without thousand separators.
// Without a precision n and f show two decimals and m the currency decimals. The text
// is padded with blanks on the left up to `width` characters. A number is rounded half
// away from zero at its shortest decimal reading (1234,565 gives 1.234,57), so money is
// not rounded down through its binary fraction. Separators and the currency string
// come from formatSettings().

#include "platform/com/Variant.h"

#include <QString>

#include <optional>

namespace platform::report {

struct ValueFormat {
    enum class Kind { Number, Money, Fixed };
    Kind kind = Kind::Number;
    int width = 0;
    std::optional<int> precision;

    // nullopt when the text is not such a format.
    static std::optional<ValueFormat> parse(const QString& text);
    // The value's text, or nullopt when the value is not a number (the caller prints
    // the value's own text then).
    std::optional<QString> apply(const Variant& value) const;

    friend bool operator==(const ValueFormat&, const ValueFormat&) = default;
};

} // namespace platform::report
