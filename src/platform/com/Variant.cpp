/*
 * Turns a tagged automation value into the types callers ask for, raising EVariantError with a
 * Spanish message when the value has no such reading. Each public conversion picks a path by the
 * stored alternative and passes it to helpers in the anonymous namespace: exactInteger and
 * exactDouble serve the numeric targets, the scaledFrom helpers serve currency, and the format
 * helpers produce text. Currency is held as a signed count of 1/10000 units, and doubles reach it
 * through their shortest decimal digits instead of a binary multiplication. Text conversions read
 * the decimal separator from formatSettings() at the moment of the call.
 */
#include "platform/com/Variant.h"

#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/format/FormatSettings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

namespace {

// Joins several lambdas into one visitor for std::visit. A handler taking the exact type beats a
// generic const auto& one, which therefore catches the kinds not listed. The generic one in turn
// beats a handler that needs a conversion, so a bool does not slip into a qint16 handler.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// clang 14 does not deduce an aggregate's template arguments by itself.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// The two constants must agree, as the scale is 10 to the power of the decimals: 1.5 is held as
// 15000.
constexpr qint64 currencyScale = 10000;
constexpr int currencyDecimals = 4;

// Being [[noreturn]], these helpers let a function or lambda end in a call to them without a
// return statement, so they have to throw on every path.
[[noreturn]] void raiseCannotConvert(VariantKind from, VariantKind to)
{
    throw EVariantError(QStringLiteral("No se puede convertir un valor de tipo %1 a %2")
                            .arg(kindName(from), kindName(to)));
}

[[noreturn]] void raiseNull(VariantKind to)
{
    throw EVariantError(QStringLiteral("No se puede convertir un valor Nulo a %1").arg(kindName(to)));
}

[[noreturn]] void raiseDoesNotFit(const QString& value, VariantKind to)
{
    throw EVariantError(QStringLiteral("El valor %1 no cabe en el tipo %2").arg(value, kindName(to)));
}

[[noreturn]] void raiseHasFraction(const QString& value, VariantKind to)
{
    throw EVariantError(QStringLiteral("El valor %1 tiene decimales y no se puede convertir a %2")
                            .arg(value, kindName(to)));
}

[[noreturn]] void raiseUnreadableText(const QString& text, VariantKind to)
{
    throw EVariantError(QStringLiteral("No se puede convertir la cadena \"%1\" a %2")
                            .arg(text, kindName(to)));
}

// The shortest decimal digits that read back as the same double: value is
// digits[0].digits[1..] × 10^exponent. Finite values only.
struct DecimalDigits {
    // For 0.00125 the digits are "125" and the exponent is -3; zero is the single digit "0" with
    // exponent 0.
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Splits the scientific text that to_chars writes: -1234.5 comes out as "-1.2345e+03" and becomes
// negative, digits "12345", exponent 3.
DecimalDigits shortestDigits(double value)
{
    // The longest result has a sign, 17 digits, a point and an exponent such as e-308, 24
    // characters in all, so the call cannot run out of room and its error code is not looked at.
    char buffer[32];
    // With no precision given, to_chars writes the fewest digits that read back as the same
    // double.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    DecimalDigits result;
    if (text.front() == '-') {
        result.negative = true;
        text.remove_prefix(1);
    }
    const std::size_t exponentMark = text.find('e');
    for (const char character : text.substr(0, exponentMark)) {
        if (character != '.')
            result.digits += character;
    }
    std::string_view exponent = text.substr(exponentMark + 1);
    const bool negativeExponent = exponent.front() == '-';
    exponent.remove_prefix(1); // to_chars always writes the exponent's sign
    // from_chars accepts a minus but not a plus, which is why the sign is taken off before and put
    // back afterwards.
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), result.exponent);
    if (negativeExponent)
        result.exponent = -result.exponent;
    return result;
}

// As the toolkit shows a double: fixed notation from 0.00001 up to 15 integer digits,
// scientific outside, always with the fewest digits that read back as the same value.
QString formatDouble(double value)
{
    // NaN and the infinities are answered first because their to_chars text has no exponent mark
    // for shortestDigits to split at.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    const DecimalDigits decimal = shortestDigits(value);
    const QString digits = QString::fromLatin1(decimal.digits);
    const qsizetype count = digits.size();
    const QChar separator = formatSettings().decimalSeparator;
    QString text;
    // Negative zero loses its sign here and shows as a plain 0.
    if (decimal.negative && digits != u"0")
        text += u'-';
    // The exponent is that of the first digit: 0.00001 has -5 and stays in fixed notation,
    // 0.000001 has -6 and becomes 1E-6, and 10^15 becomes 1E15.
    if (decimal.exponent < -5 || decimal.exponent >= 15) {
        text += digits.front();
        if (count > 1)
            text += separator + digits.mid(1);
        text += u'E' + QString::number(decimal.exponent);
    } else if (decimal.exponent < 0) {
        // For 0.00125 the exponent -3 gives two zeros after the separator, followed by the digits
        // 125.
        text += u'0' + QString(separator) + QString(-decimal.exponent - 1, u'0') + digits;
    } else if (count <= decimal.exponent + 1) {
        // A whole number whose trailing zeros were dropped gets them back: 1200 has digits "12"
        // and exponent 3, so two zeros are added.
        text += digits + QString(decimal.exponent + 1 - count, u'0');
    } else {
        text += digits.left(decimal.exponent + 1) + separator + digits.mid(decimal.exponent + 1);
    }
    return text;
}

// digits × 10^shift rounded half away from zero to a whole number of 1/10000 units;
// nothing when that does not fit a currency.
std::optional<qint64> roundedScaled(bool negative, std::string_view digits, qsizetype shift)
{
    // A negative amount may reach 2^63 units, one more than a positive one, because that is the
    // range of a qint64.
    const quint64 limit = negative ? quint64{1} << 63 : (quint64{1} << 63) - 1;
    quint64 magnitude = 0;
    const auto appendDigit = [&magnitude, limit](unsigned digit) {
        // Tests before multiplying, so magnitude * 10 + digit cannot pass the limit or wrap
        // around.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
        return true;
    };
    const qsizetype size = static_cast<qsizetype>(digits.size());
    // A negative shift drops that many digits from the end. Digits "12345" with shift -1 keep
    // 1234, and the dropped 5 then rounds the result up to 1235.
    const qsizetype kept = size + std::min<qsizetype>(shift, 0);
    for (qsizetype index = 0; index < kept; ++index) {
        if (!appendDigit(static_cast<unsigned>(digits[static_cast<std::size_t>(index)] - '0')))
            return std::nullopt;
    }
    // Zeros appended to a magnitude of 0 leave it 0, so a zero with a large exponent is still a
    // currency of 0.
    for (qsizetype index = 0; index < shift; ++index) {
        if (!appendDigit(0))
            return std::nullopt;
    }
    // The first dropped digit alone decides the rounding. When kept is 0 that is the leading
    // digit; when kept is negative the value is below a tenth of a unit and stays 0.
    if (kept >= 0 && kept < size && digits[static_cast<std::size_t>(kept)] >= '5')
        ++magnitude;
    // Rounding up may have passed the limit by one, which appendDigit could not see.
    if (magnitude > limit)
        return std::nullopt;
    // The negation is done on the unsigned number, so a magnitude of 2^63 gives the lowest qint64
    // without a signed overflow.
    return negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
}

// Rounds on the decimal digits the double shows, so ties fall as a reader expects: 1.00005 has
// digits "100005" and five decimals, the shift is -1, and 10000 with a dropped 5 becomes 10001
// units.
qint64 scaledFromDouble(double value)
{
    if (!std::isfinite(value))
        raiseDoesNotFit(formatDouble(value), VariantKind::Currency);
    const DecimalDigits decimal = shortestDigits(value);
    // Comes out negative for round numbers: 1200 has digits "12" and exponent 3, giving -2
    // decimals and a shift of 6, hence 12000000 units.
    const qsizetype fractionDigits = static_cast<qsizetype>(decimal.digits.size()) - 1 - decimal.exponent;
    const std::optional<qint64> scaled =
        roundedScaled(decimal.negative, decimal.digits, currencyDecimals - fractionDigits);
    if (!scaled)
        raiseDoesNotFit(formatDouble(value), VariantKind::Currency);
    return *scaled;
}

// Read digit by digit, in the spelling tryStrToFloat accepts, so that "0,1" is exactly
// 1000 units and never the double nearest to a tenth.
qint64 scaledFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype position = 0;
    // Answers false at the end of the text, so the reading below needs no separate length checks.
    const auto atOneOf = [&](char16_t first, char16_t second) {
        return position < trimmed.size() && (trimmed[position] == first || trimmed[position] == second);
    };
    const auto readSign = [&] {
        const bool negative = atOneOf(u'-', u'-');
        if (atOneOf(u'+', u'-'))
            ++position;
        return negative;
    };
    std::string digits;
    // Appends to the shared digits string and returns how many were read. Whole part and decimals
    // run together, so "12,5" leaves "125" with one decimal, and the shift of 3 makes it 125000
    // units.
    const auto readDigits = [&] {
        const qsizetype start = position;
        while (position < trimmed.size() && trimmed[position] >= u'0' && trimmed[position] <= u'9')
            digits += static_cast<char>(trimmed[position++].unicode());
        return position - start;
    };

    const bool negative = readSign();
    readDigits();
    qsizetype fractionDigits = 0;
    const QChar separator = formatSettings().decimalSeparator;
    if (atOneOf(separator.unicode(), separator.unicode())) {
        ++position;
        fractionDigits = readDigits();
    }
    // Digits on one side of the separator are enough; a lone sign, a lone separator or a blank
    // text raises.
    if (digits.empty())
        raiseUnreadableText(text, VariantKind::Currency);
    qsizetype exponent = 0;
    if (atOneOf(u'e', u'E')) {
        ++position;
        const bool negativeExponent = readSign();
        // The exponent's digits are collected in the same string behind the mantissa, so the
        // length is kept to tell them apart and to cut them off again.
        const std::size_t mantissaLength = digits.size();
        if (readDigits() == 0)
            raiseUnreadableText(text, VariantKind::Currency);
        // Beyond a few dozen the answer is already 0 or out of range; the cap only
        // keeps a long exponent from overflowing.
        for (std::size_t index = mantissaLength; index < digits.size(); ++index)
            exponent = std::min<qsizetype>(exponent * 10 + (digits[index] - '0'), 1000);
        digits.resize(mantissaLength);
        if (negativeExponent)
            exponent = -exponent;
    }
    // Anything left over, such as a second separator or a space between digits, makes the whole
    // text unreadable.
    if (position != trimmed.size())
        raiseUnreadableText(text, VariantKind::Currency);

    // The exponent moves the decimal point on top of the scaling: with a comma separator, "1,5e2"
    // has shift 4 - 1 + 2 = 5 and gives 1500000 units, which is 150.
    const std::optional<qint64> scaled =
        roundedScaled(negative, digits, currencyDecimals - fractionDigits + exponent);
    if (!scaled)
        raiseDoesNotFit(text, VariantKind::Currency);
    return *scaled;
}

qint64 scaledFromInteger(qint64 value)
{
    // The largest whole amount is 922337203685477; testing against it first keeps the
    // multiplication below from overflowing.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / currencyScale;
    if (value > limit || value < -limit)
        raiseDoesNotFit(QString::number(value), VariantKind::Currency);
    return value * currencyScale;
}

QString formatCurrency(qint64 scaled)
{
    const bool negative = scaled < 0;
    // Negated as an unsigned number, because the lowest qint64 has no positive counterpart.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(scaled) : static_cast<quint64>(scaled);
    QString text = QString::number(magnitude / currencyScale);
    if (const quint64 fraction = magnitude % currencyScale; fraction != 0) {
        // The remainder is padded to four places before its trailing zeros go: 120500 units leave
        // 500, which becomes "0500" and then "05", so the text reads 12, the separator and 05. A
        // remainder other than 0 has a digit at which the loop stops.
        QString decimals = QString::number(fraction).rightJustified(currencyDecimals, u'0');
        while (decimals.endsWith(u'0'))
            decimals.chop(1);
        text += formatSettings().decimalSeparator + decimals;
    }
    if (negative)
        text.prepend(u'-');
    return text;
}

qint64 integerFromDouble(double value, VariantKind target)
{
    // 2^63 is exact as a double; every double below it in magnitude fits an int64.
    constexpr double limit = 9223372036854775808.0;
    // Written as a negated range test so that NaN, which fails both comparisons, raises too.
    if (!(value >= -limit && value < limit))
        raiseDoesNotFit(formatDouble(value), target);
    if (std::trunc(value) != value)
        raiseHasFraction(formatDouble(value), target);
    return static_cast<qint64>(value);
}

// Whole-number text is tried first to keep digits a double would lose beyond 2^53. Text readable
// only as a real number is accepted when its fraction is zero.
qint64 integerFromText(const QString& text, VariantKind target)
{
    qint64 integer = 0;
    if (tryStrToInt64(text, integer))
        return integer;
    double number = 0;
    if (tryStrToFloat(text, number))
        return integerFromDouble(number, target);
    raiseUnreadableText(text, target);
}

double doubleFromInteger(qint64 value, VariantKind target)
{
    // Beyond 2^53 not every integer has a double; those that do not must not be rounded.
    const double converted = static_cast<double>(value);
    // The largest integers round up to 2^63, and converting that back would be undefined, so it is
    // tested first. The way back then shows any rounding: 2^53 + 1 returns as 2^53 and raises.
    if (converted >= 9223372036854775808.0 || static_cast<qint64>(converted) != value)
        raiseDoesNotFit(QString::number(value), target);
    return converted;
}

double doubleFromText(const QString& text, VariantKind target)
{
    double number = 0;
    if (!tryStrToFloat(text, number))
        raiseUnreadableText(text, target);
    return number;
}

// Tries the two words first and then numbers, where anything but zero is true. The words are those
// toString() writes for a Bool, so that text reads back.
bool boolFromText(const QString& text)
{
    if (text.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    qint64 integer = 0;
    if (tryStrToInt64(text, integer))
        return integer != 0;
    double number = 0;
    if (tryStrToFloat(text, number))
        return number != 0.0;
    raiseUnreadableText(text, VariantKind::Bool);
}

template <class Integer>
Integer narrowed(qint64 value, VariantKind target)
{
    // The comparison takes place in 64 bits, before the cast could cut the value short.
    if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max())
        raiseDoesNotFit(QString::number(value), target);
    return static_cast<Integer>(value);
}

} // namespace

QString kindName(VariantKind kind)
{
    // There is no default, so a compiler can point out a kind added without a name; a number
    // outside the enumeration falls through and is shown as that number.
    switch (kind) {
    case VariantKind::Empty: return QStringLiteral("Vacío");
    case VariantKind::Null: return QStringLiteral("Nulo");
    case VariantKind::Bool: return QStringLiteral("Lógico");
    case VariantKind::SmallInt: return QStringLiteral("Entero corto");
    case VariantKind::Integer: return QStringLiteral("Entero");
    case VariantKind::Int64: return QStringLiteral("Entero largo");
    case VariantKind::Double: return QStringLiteral("Real");
    case VariantKind::Currency: return QStringLiteral("Moneda");
    case VariantKind::Date: return QStringLiteral("Fecha");
    case VariantKind::String: return QStringLiteral("Cadena");
    case VariantKind::Bytes: return QStringLiteral("Binario");
    case VariantKind::Array: return QStringLiteral("Arreglo");
    }
    return QString::number(static_cast<int>(kind));
}

// Naming the alternative with in_place_type leaves no room for the variant to choose another one
// by implicit conversion.
Variant::Variant(bool value) : value_(std::in_place_type<bool>, value) {}
Variant::Variant(qint16 value) : value_(std::in_place_type<qint16>, value) {}
Variant::Variant(qint32 value) : value_(std::in_place_type<qint32>, value) {}
Variant::Variant(qint64 value) : value_(std::in_place_type<qint64>, value) {}
Variant::Variant(double value) : value_(std::in_place_type<double>, value) {}
Variant::Variant(const QString& value) : value_(std::in_place_type<QString>, value) {}
Variant::Variant(const char16_t* value)
    : value_(std::in_place_type<QString>, value ? QStringView(value).toString() : QString())
{
}
Variant::Variant(const QByteArray& value) : value_(std::in_place_type<QByteArray>, value) {}
Variant::Variant(const VariantArray& value) : value_(std::in_place_type<VariantArray>, value) {}

Variant Variant::null()
{
    Variant result;
    result.value_.emplace<NullValue>();
    return result;
}

Variant Variant::fromDate(double days)
{
    Variant result;
    result.value_.emplace<DateValue>(DateValue{days});
    return result;
}

// The number is taken as already scaled: 15000 here means 1.5, while Variant(qint64) with 15000 is
// the whole number 15000.
Variant Variant::fromCurrency(qint64 scaled)
{
    Variant result;
    result.value_.emplace<CurrencyValue>(CurrencyValue{scaled});
    return result;
}

Variant Variant::currencyFromDouble(double value)
{
    return fromCurrency(scaledFromDouble(value));
}

VariantKind Variant::kind() const
{
    // Only the places of Currency and Array are checked at compile time; the order of the other
    // alternatives has to be kept in step with VariantKind by hand.
    static_assert(std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(VariantKind::Currency), Storage>, CurrencyValue>
                  && std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(VariantKind::Array), Storage>, VariantArray>,
                  "Storage must list its alternatives in VariantKind order");
    return static_cast<VariantKind>(value_.index());
}

qint64 Variant::exactInteger(VariantKind target) const
{
    return std::visit(
        Overloaded{
            [](std::monostate) -> qint64 { return 0; },
            [target](NullValue) -> qint64 { raiseNull(target); },
            [](bool value) -> qint64 { return value ? -1 : 0; },
            [](qint16 value) -> qint64 { return value; },
            [](qint32 value) -> qint64 { return value; },
            [](qint64 value) { return value; },
            [target](double value) { return integerFromDouble(value, target); },
            [target](CurrencyValue value) {
                // 20000 units divide evenly and give 2; 15000 leave 5000 and raise instead of
                // being rounded.
                if (value.scaled % currencyScale != 0)
                    raiseHasFraction(formatCurrency(value.scaled), target);
                return value.scaled / currencyScale;
            },
            [target](DateValue value) { return integerFromDouble(value.days, target); },
            [target](const QString& text) { return integerFromText(text, target); },
            [this, target](const auto&) -> qint64 { raiseCannotConvert(kind(), target); },
        },
        value_);
}

double Variant::exactDouble(VariantKind target) const
{
    return std::visit(
        Overloaded{
            [](std::monostate) { return 0.0; },
            [target](NullValue) -> double { raiseNull(target); },
            [](qint16 value) -> double { return value; },
            [](qint32 value) -> double { return value; },
            [target](qint64 value) { return doubleFromInteger(value, target); },
            [](double value) { return value; },
            // The nearest double: a currency's tenths and hundredths have no exact one.
            [](CurrencyValue value) { return static_cast<double>(value.scaled) / 10000.0; },
            [](DateValue value) { return value.days; },
            [this, target](const auto&) -> double { raiseCannotConvert(kind(), target); },
        },
        value_);
}

// Amounts are tested unrounded, so 0.0001 is already true. Date, Bytes and Array raise.
bool Variant::toBool() const
{
    return std::visit(
        Overloaded{
            [](std::monostate) { return false; },
            [](NullValue) -> bool { raiseNull(VariantKind::Bool); },
            [](bool value) { return value; },
            [](qint16 value) { return value != 0; },
            [](qint32 value) { return value != 0; },
            [](qint64 value) { return value != 0; },
            [](double value) { return value != 0.0; },
            [](CurrencyValue value) { return value.scaled != 0; },
            [](const QString& text) { return boolFromText(text); },
            [this](const auto&) -> bool { raiseCannotConvert(kind(), VariantKind::Bool); },
        },
        value_);
}

// Works in two steps: exactInteger finds the whole number in 64 bits, then narrowed checks it
// against the smaller range, so the error names the target kind in both cases.
qint16 Variant::toSmallInt() const
{
    return narrowed<qint16>(exactInteger(VariantKind::SmallInt), VariantKind::SmallInt);
}

qint32 Variant::toInt() const
{
    return narrowed<qint32>(exactInteger(VariantKind::Integer), VariantKind::Integer);
}

qint64 Variant::toInt64() const
{
    return exactInteger(VariantKind::Int64);
}

double Variant::toDouble() const
{
    if (const bool* flag = std::get_if<bool>(&value_))
        return *flag ? -1.0 : 0.0;
    if (const QString* text = std::get_if<QString>(&value_))
        return doubleFromText(*text, VariantKind::Double);
    return exactDouble(VariantKind::Double);
}

qint64 Variant::toCurrencyScaled() const
{
    return std::visit(
        Overloaded{
            [](std::monostate) -> qint64 { return 0; },
            [](NullValue) -> qint64 { raiseNull(VariantKind::Currency); },
            [](bool value) -> qint64 { return value ? -currencyScale : 0; },
            [](qint16 value) { return scaledFromInteger(value); },
            [](qint32 value) { return scaledFromInteger(value); },
            [](qint64 value) { return scaledFromInteger(value); },
            [](double value) { return scaledFromDouble(value); },
            [](CurrencyValue value) { return value.scaled; },
            [](DateValue value) { return scaledFromDouble(value.days); },
            [](const QString& text) { return scaledFromText(text); },
            [this](const auto&) -> qint64 { raiseCannotConvert(kind(), VariantKind::Currency); },
        },
        value_);
}

// Only text is parsed as a date; numbers and currencies pass through exactDouble and count as
// days.
double Variant::toDate() const
{
    if (const QString* text = std::get_if<QString>(&value_)) {
        double date = 0;
        if (!tryStrToDateTime(*text, date))
            raiseUnreadableText(*text, VariantKind::Date);
        return date;
    }
    return exactDouble(VariantKind::Date);
}

QString Variant::toString() const
{
    return std::visit(
        Overloaded{
            [](std::monostate) { return QString(); },
            [](NullValue) -> QString { raiseNull(VariantKind::String); },
            [](bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); },
            [](qint16 value) { return QString::number(value); },
            [](qint32 value) { return QString::number(value); },
            [](qint64 value) { return QString::number(value); },
            [](double value) { return formatDouble(value); },
            [](CurrencyValue value) { return formatCurrency(value.scaled); },
            [](DateValue value) { return dateTimeToStr(value.days); },
            [](const QString& text) { return text; },
            [this](const auto&) -> QString { raiseCannotConvert(kind(), VariantKind::String); },
        },
        value_);
}

// Only Bytes is accepted: Empty is not turned into empty bytes but raises like any other kind that
// does not match.
QByteArray Variant::toBytes() const
{
    if (const QByteArray* bytes = std::get_if<QByteArray>(&value_))
        return *bytes;
    if (isNull())
        raiseNull(VariantKind::Bytes);
    raiseCannotConvert(kind(), VariantKind::Bytes);
}

// The reference points into this Variant and stays good only while the Variant lives and keeps
// holding the array.
const VariantArray& Variant::toArray() const
{
    if (const VariantArray* array = std::get_if<VariantArray>(&value_))
        return *array;
    if (isNull())
        raiseNull(VariantKind::Array);
    raiseCannotConvert(kind(), VariantKind::Array);
}

QString Variant::toStringOrEmpty() const
{
    return isNull() ? QString() : toString();
}

// Kinds must match as well as contents: an Integer 1 differs from an Int64 1, and Empty differs
// from Null. Code that compares values has to bring both to the same kind first.
bool operator==(const Variant& left, const Variant& right)
{
    return left.value_ == right.value_;
}

} // namespace platform
