/*
 * Turns numbers into report text in two steps: parse reads a format string into width, precision
 * and kind, and apply combines these with the current format settings. Both answer nullopt instead
 * of failing, parse for a text outside the syntax and apply for a value that is not numeric.
 */
#include "platform/report/ValueFormat.h"

#include "platform/dataset/NumberFormat.h"
#include "platform/format/FormatSettings.h"

#include <QRegularExpression>

#include <cmath>

namespace platform::report {
namespace {

// Without a precision the toolkit shows two decimals for n and f.
constexpr int defaultDecimals = 2;

// Goes by the variant's kind alone, so a string made of digits gives nullopt too.
std::optional<double> numberOf(const Variant& value)
{
    switch (value.kind()) {
    case VariantKind::SmallInt:
    case VariantKind::Integer:
    case VariantKind::Int64:
    case VariantKind::Double:
    case VariantKind::Currency:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

QString decimalsPattern(int decimals)
{
    return decimals > 0 ? u'.' + QString(decimals, u'0') : QString();
}

bool showsADigitOtherThanZero(const QString& text)
{
    for (const QChar character : text) {
        if (character.isDigit() && character != u'0')
            return true;
    }
    return false;
}

} // namespace

std::optional<ValueFormat> ValueFormat::parse(const QString& text)
{
    static const QRegularExpression syntax(QStringLiteral("^%(\\d*)(?:\\.(\\d+))?([nmfNMF])$"));
    const QRegularExpressionMatch match = syntax.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    ValueFormat format;
    format.width = match.captured(1).isEmpty() ? 0 : match.captured(1).toInt();
    // A missing precision stays unset, which differs from a written 0: "%2.0n" shows no decimals,
    // while "%2n" leaves the choice to apply.
    if (match.hasCaptured(2) && !match.captured(2).isEmpty())
        format.precision = match.captured(2).toInt();
    switch (match.captured(3).at(0).toLower().unicode()) {
    case u'n': format.kind = Kind::Number; break;
    case u'm': format.kind = Kind::Money; break;
    default: format.kind = Kind::Fixed; break;
    }
    return format;
}

std::optional<QString> ValueFormat::apply(const Variant& value) const
{
    const std::optional<double> number = numberOf(value);
    if (!number)
        return std::nullopt;
    const FormatSettings& settings = formatSettings();
    const int decimals = precision.value_or(kind == Kind::Money ? settings.currencyDecimals : defaultDecimals);
    const QString pattern = (kind == Kind::Fixed ? QStringLiteral("0") : QStringLiteral("#,##0")) + decimalsPattern(decimals);
    // The magnitude is formatted and the sign put in front afterwards, so that a value
    // that rounds to zero prints without a minus and money reads "-$1,00".
    QString text = formatFloat(pattern, std::fabs(*number));
    if (kind == Kind::Money)
        text.prepend(settings.currencyString);
    // The rounded text decides, not the number: -0.004 at two decimals shows only zeros and gets
    // no minus. The currency string must already be in front, or the minus would land behind it.
    if (*number < 0 && showsADigitOtherThanZero(text))
        text.prepend(u'-');
    // Padding comes last so that sign and currency count towards the width; a longer text is not
    // cut.
    return text.rightJustified(width, u' ');
}

} // namespace platform::report
