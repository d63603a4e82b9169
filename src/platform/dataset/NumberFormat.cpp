/*
 * Turns a floating-point value into text by a format such as #,##0.00;(#,##0.00). formatFloat
 * splits the format into sections, picks one by the sign of the value, has it parsed into prefix,
 * suffix and digit counts, and puts the literal text around the digits that formatMagnitude lays
 * out. Rounding works on the shortest decimal digits of the value instead of its binary form, and
 * whether the result counts as zero is known only after it. The separators are read from
 * formatSettings during the call, and no state is kept between calls.
 */
#include "platform/dataset/NumberFormat.h"

#include "platform/com/Variant.h"
#include "platform/format/FormatSettings.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace platform {

// Quotes stay in the returned texts because parseNumberFormatSection needs them to tell literals
// from format characters. There is at least one section, even for an empty format, and a trailing
// semicolon adds an empty one; callers rely on this when they test the count and then isEmpty. An
// unclosed quote swallows any later semicolons.
std::vector<QString> numberFormatSections(const QString& format)
{
    std::vector<QString> sections;
    QString current;
    QChar quote;
    for (const QChar character : format) {
        if (!quote.isNull()) {
            if (character == quote)
                quote = QChar();
        } else if (character == u'\'' || character == u'"') {
            quote = character;
        } else if (character == u';') {
            sections.push_back(current);
            current.clear();
            continue;
        }
        current += character;
    }
    sections.push_back(current);
    return sections;
}

// Reads the section left to right through three stages: before the number, in it, and past it.
// Once past, 0, #, the point and the comma are plain text. For example $#,##0.0# kg gives the
// prefix $, one integer zero, thousands, one fixed decimal out of at most two, and the suffix kg
// with its leading blank.
NumberFormatSection parseNumberFormatSection(const QString& text)
{
    NumberFormatSection section;
    bool inNumber = false;
    bool inFraction = false;
    bool pastNumber = false;
    // The first literal after a digit or point closes the number for good, so a section holds one
    // number; in 000-000 the second group is copied into the suffix.
    const auto literal = [&](const QString& piece) {
        if (inNumber || pastNumber) {
            section.suffix += piece;
            if (inNumber) {
                inNumber = false;
                pastNumber = true;
            }
        } else {
            section.prefix += piece;
        }
    };
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        if (character == u'\'' || character == u'"') {
            const qsizetype closing = text.indexOf(character, index + 1);
            const qsizetype end = closing < 0 ? text.size() : closing;
            // Without a closing quote the literal runs to the end of the text. An empty pair of
            // quotes adds nothing but still ends a number already begun.
            literal(text.mid(index + 1, end - index - 1));
            index = end;
        } else if ((character == u'0' || character == u'#') && !pastNumber) {
            inNumber = true;
            if (inFraction) {
                // The last 0 fixes how many decimals must be shown, so a # before it counts as
                // well: 0.#0 requires two decimals, 0.0# one out of two.
                ++section.decimalDigits;
                if (character == u'0')
                    section.decimalZeros = section.decimalDigits;
            } else if (character == u'0') {
                ++section.integerZeros;
            }
        } else if (character == u'.' && !pastNumber && !inFraction) {
            inNumber = true;
            inFraction = true;
        } else if (character == u',' && !pastNumber) {
            // The comma is dropped wherever it stands before the end of the number; its position
            // does not matter, since grouping is by threes. In the fraction it has no effect.
            if (!inFraction)
                section.thousands = true;
        } else if ((character == u'E' || character == u'e') && index + 1 < text.size()
                   && (text.at(index + 1) == u'+' || text.at(index + 1) == u'-') && inNumber) {
            section.scientific = true;
            section.exponentLetter = character;
            section.exponentAlwaysSigned = text.at(index + 1) == u'+';
            index += 2;
            while (index < text.size() && text.at(index) == u'0') {
                ++section.exponentDigits;
                ++index;
            }
            // The loop stopped one past the last exponent zero; stepping back lets the increment
            // of the for land on that character instead of skipping it.
            --index;
            inNumber = false;
            pastNumber = true;
        } else {
            literal(QString(character));
        }
    }
    return section;
}

namespace {

// The shortest decimal digits of a finite, non-negative value: value = 0.digits × 10^point
// read as digits with `point` of them before the decimal point.
struct Decimal {
    std::string digits; // no leading zeros unless the value is zero
    int point = 0;
};

// The value must be finite and without sign, which formatFloat ensures. 1234.5 is written as
// 1.2345e+03 and becomes digits 12345 with point 4; 0.05 becomes digit 5 with point -1; zero
// becomes digit 0 with point 1.
Decimal shortestDecimal(double value)
{
    char buffer[40];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string text(buffer, written.ptr);
    const std::size_t mark = text.find('e');
    Decimal decimal;
    for (std::size_t index = 0; index < mark; ++index) {
        if (text[index] != '.')
            decimal.digits += text[index];
    }
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so the plus is stepped over.
    std::from_chars(text.data() + mark + 1 + (text[mark + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    decimal.point = exponent + 1;
    return decimal;
}

// Keeps `kept` digits (rounding half away from zero); a carry may add a digit in front.
void roundDigits(Decimal& decimal, int kept)
{
    // A negative count means the first digit lies more than one place beyond the last one shown,
    // so the value rounds to zero: 0.005 with one decimal has point -2 and keeps -1 digits.
    if (kept < 0) {
        decimal.digits = "0";
        decimal.point = 1;
        return;
    }
    if (static_cast<std::size_t>(kept) >= decimal.digits.size())
        return;
    // Because the digits are the shortest ones, 1.005 with two decimals sees a 5 here and gives
    // 1.01, although the stored binary value is slightly lower.
    const bool up = decimal.digits[static_cast<std::size_t>(kept)] >= '5';
    decimal.digits.resize(static_cast<std::size_t>(kept));
    if (up) {
        std::size_t index = decimal.digits.size();
        while (index > 0) {
            --index;
            if (decimal.digits[index] == '9') {
                decimal.digits[index] = '0';
            } else {
                ++decimal.digits[index];
                return;
            }
        }
        // Reached when every kept digit was 9, or none was kept. 999.5 without decimals turns from
        // 000 into 1000 with point 4; 0.05 with one decimal keeps no digit and becomes digit 1
        // with point 0, that is 0.1.
        decimal.digits.insert(decimal.digits.begin(), '1');
        ++decimal.point;
    }
    if (decimal.digits.empty()) {
        decimal.digits = "0";
        decimal.point = 1;
    }
}

bool allZero(const std::string& digits)
{
    return digits.find_first_not_of('0') == std::string::npos;
}

// Puts a separator where the digits left are a multiple of three: 1234567 gets one with six and
// one with three digits to go. Leading zeros demanded by the format are grouped too.
QString groupThousands(const QString& digits)
{
    const QChar separator = formatSettings().thousandSeparator;
    QString grouped;
    const qsizetype count = digits.size();
    for (qsizetype index = 0; index < count; ++index) {
        if (index > 0 && (count - index) % 3 == 0)
            grouped += separator;
        grouped += digits.at(index);
    }
    return grouped;
}

// Drops trailing zeros down to the required decimals, and the separator along with them when
// nothing remains: under 0.## the value 2.5 shows one decimal and 3 shows just the integer.
QString fractionText(std::string fraction, const NumberFormatSection& section)
{
    while (static_cast<int>(fraction.size()) > section.decimalZeros && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (fraction.empty())
        return QString();
    return formatSettings().decimalSeparator + QString::fromStdString(fraction);
}

// The digits of the section for a non-negative value; zero tells whether they show zero.
QString formatMagnitude(const NumberFormatSection& section, double magnitude, bool& zero)
{
    Decimal decimal = shortestDecimal(magnitude);
    if (section.scientific) {
        // The integer zeros set how many digits stand before the point, at least one: 12345 under
        // 00.0E+0 keeps three digits and gives 12.3E+3.
        const int significant = std::max(section.integerZeros, 1) + section.decimalDigits;
        roundDigits(decimal, significant);
        zero = allZero(decimal.digits);
        // Pads short values with zeros and also cuts the extra digit left by a carry: 9.99 under
        // 0.0E+0 rounds to digits 100 with point 2, is cut to 10 and shows 1.0E+1.
        decimal.digits.resize(static_cast<std::size_t>(significant), '0');
        const int integerDigits = std::max(section.integerZeros, 1);
        const int exponent = zero ? 0 : decimal.point - integerDigits;
        QString text = QString::fromStdString(decimal.digits.substr(0, static_cast<std::size_t>(integerDigits)));
        text += fractionText(decimal.digits.substr(static_cast<std::size_t>(integerDigits)), section);
        text += section.exponentLetter;
        if (exponent < 0)
            text += u'-';
        else if (section.exponentAlwaysSigned)
            text += u'+';
        text += QStringLiteral("%1").arg(std::abs(exponent), section.exponentDigits, 10, QChar(u'0'));
        return text;
    }
    // Digits before the point plus decimals is the count to keep: 1234.567 with two decimals keeps
    // six and becomes 123457.
    roundDigits(decimal, decimal.point + section.decimalDigits);
    zero = allZero(decimal.digits);
    std::string integer;
    std::string fraction;
    if (decimal.point > 0) {
        std::string digits = decimal.digits;
        // The shortest form has no trailing zeros of its own, so 1200 arrives as 12 with point 4
        // and is filled up here.
        if (static_cast<int>(digits.size()) < decimal.point)
            digits.append(static_cast<std::size_t>(decimal.point) - digits.size(), '0');
        integer = digits.substr(0, static_cast<std::size_t>(decimal.point));
        fraction = digits.substr(static_cast<std::size_t>(decimal.point));
    } else {
        fraction = std::string(static_cast<std::size_t>(-decimal.point), '0') + decimal.digits;
    }
    const std::size_t firstNonZero = integer.find_first_not_of('0');
    // A lone zero before the point is removed first and comes back only if the format asks for it:
    // 0.5 is .5 under #.## and 0.5 under 0.##.
    integer = firstNonZero == std::string::npos ? std::string() : integer.substr(firstNonZero);
    if (static_cast<int>(integer.size()) < section.integerZeros)
        integer.insert(0, static_cast<std::size_t>(section.integerZeros) - integer.size(), '0');
    if (static_cast<int>(fraction.size()) < section.decimalZeros)
        fraction.append(static_cast<std::size_t>(section.decimalZeros) - fraction.size(), '0');
    fraction.resize(std::min(fraction.size(), static_cast<std::size_t>(section.decimalDigits)));
    QString text = QString::fromStdString(integer);
    if (section.thousands)
        text = groupThousands(text);
    return text + fractionText(fraction, section);
}

} // namespace

QString formatFloat(const QString& format, double value)
{
    if (format.isEmpty() || !std::isfinite(value))
        return Variant(value).toString();

    const std::vector<QString> texts = numberFormatSections(format);
    const bool negative = value < 0;
    std::size_t chosen = 0;
    bool signShown = negative;
    // A negative section brings its own marking, so the minus is left out: -5 under 0;(0) gives
    // (5). If that section is empty, the first one is used with a minus.
    if (negative && texts.size() >= 2 && !texts[1].isEmpty()) {
        chosen = 1;
        signShown = false;
    }
    const NumberFormatSection section = parseNumberFormatSection(texts[chosen]);
    bool zero = false;
    const QString digits = formatMagnitude(section, std::fabs(value), zero);
    // Decided by the rounded digits, so 0.001 under a two-decimal format also takes the third
    // section. For the same reason the minus below is dropped when -0.001 shows as 0.00.
    if (zero && texts.size() >= 3 && !texts[2].isEmpty()) {
        const NumberFormatSection zeroSection = parseNumberFormatSection(texts[2]);
        bool ignored = false;
        return zeroSection.prefix + formatMagnitude(zeroSection, 0.0, ignored) + zeroSection.suffix;
    }
    return (signShown && !zero ? QStringLiteral("-") : QString()) + section.prefix + digits + section.suffix;
}

} // namespace platform
