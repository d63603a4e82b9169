/*
 * Translates the toolkit's number and date patterns into Excel format codes. A number pattern is
 * split into sections, each parsed and rebuilt by sectionCode, and formatCode joins them in
 * Excel's order. A date pattern is cut into tokens that DateTimeCodeWriter turns into code one by
 * one, following the settings' formats where a letter stands for one. Both ways send literal text
 * through appendLiteral. For patterns with optional decimals, showsNoDecimals decides value by
 * value whether the code from wholeValueFormatCode applies.
 */
#include "platform/excel/ExcelFormats.h"

#include "platform/dataset/NumberFormat.h"
#include "platform/format/DateTimePattern.h"
#include "platform/format/FormatSettings.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::excel {

namespace {

// These characters go into the code bare, outside the quotes that appendLiteral puts around other
// text.
bool showsAsItself(QChar character)
{
    return character == u' ' || character == u'-' || character == u'+' || character == u'(' || character == u')';
}

// Literal text for Excel: in double quotes, since most letters and signs mean something
// there (a "%" would multiply by 100, an "m" show a month).
void appendLiteral(QString& code, QStringView text)
{
    // True while a quoted run is open in code. Neighbouring characters share one pair of quotes,
    // and the run must be closed before a bare or escaped character and at the end. The text %(a)
    // becomes "%"("a").
    bool quoted = false;
    const auto closeQuote = [&] {
        if (quoted)
            code += u'"';
        quoted = false;
    };
    for (const QChar character : text) {
        if (character == u'"') {
            closeQuote();
            // A double quote would end a quoted run, so it is written outside one, escaped with a
            // backslash.
            code += QStringLiteral("\\\"");
        } else if (showsAsItself(character)) {
            closeQuote();
            code += character;
        } else {
            if (!quoted)
                code += u'"';
            quoted = true;
            code += character;
        }
    }
    closeQuote();
}

// Decimals that are only shown when there are any.
bool hasOnlyOptionalDecimals(const NumberFormatSection& section)
{
    return !section.scientific && section.decimalDigits > 0 && section.decimalZeros == 0;
}

enum class Decimals { AsWritten, WithoutOptional };

// Rebuilds one section from its parsed parts: prefix, integer places, decimals, exponent, suffix.
// The order of the tests matters: a scientific section ignores the thousands flag.
QString sectionCode(const QString& text, Decimals decimals)
{
    NumberFormatSection section = parseNumberFormatSection(text);
    // Drops the decimals only when all of them are optional: #,##0.## becomes #,##0, while 0.0#
    // keeps its decimals because one is required.
    if (decimals == Decimals::WithoutOptional && hasOnlyOptionalDecimals(section))
        section.decimalDigits = 0;
    QString code;
    appendLiteral(code, section.prefix);
    if (section.scientific) {
        code += QString(std::max(section.integerZeros, 1), u'0');
    } else if (section.thousands) {
        // Excel groups thousands for a comma between digit places; a comma after the last
        // one would divide by a thousand instead.
        const int places = std::max(4, section.integerZeros);
        // At least four places are needed to have a digit on each side of the comma. With one
        // required zero, places is 4 and ###0 becomes #,##0; with six zeros, 000000 becomes
        // 000,000.
        QString digits = QString(places - section.integerZeros, u'#') + QString(section.integerZeros, u'0');
        digits.insert(places - 3, u',');
        code += digits;
    } else if (section.integerZeros > 0) {
        code += QString(section.integerZeros, u'0');
    } else if (section.decimalDigits == 0) {
        // Without required digits or decimals a single # keeps a digit place in the code. When
        // decimals follow, the code may start at the point, as in .00.
        code += u'#';
    }
    if (section.decimalDigits > 0) {
        code += u'.';
        code += QString(section.decimalZeros, u'0');
        // Required decimals come first, then the optional ones: three decimals of which one is
        // required give .0##.
        code += QString(section.decimalDigits - section.decimalZeros, u'#');
    }
    if (section.scientific) {
        code += section.exponentLetter;
        code += section.exponentAlwaysSigned ? u'+' : u'-';
        code += QString(std::max(section.exponentDigits, 1), u'0');
    }
    appendLiteral(code, section.suffix);
    return code;
}

// Builds one date code in code_, which the nested calls of append share and only add to. Nothing
// clears it, so each pattern needs a writer of its own.
class DateTimeCodeWriter {
public:
    QString translate(const QString& pattern)
    {
        append(pattern, 0);
        return code_;
    }

private:
    // The settings' formats may name each other; as the toolkit does, two levels are
    // followed and a format that names itself stops there.
    static constexpr int maximumNesting = 2;

    // The pattern itself is level 0. A format it names is read at level 1 and one named there at
    // level 2; anything named at level 2 is dropped, which ends a cycle.
    void appendNested(const QString& pattern, int nesting)
    {
        if (nesting < maximumNesting)
            append(pattern, nesting + 1);
    }

    // A separator equal to Excel's own goes in bare, so that the reader's settings decide how it
    // looks. A different one, such as a point between date parts, is written as literal text.
    void appendSeparator(QChar separator, QChar excelSeparator, qsizetype count)
    {
        for (qsizetype index = 0; index < count; ++index) {
            if (separator == excelSeparator)
                code_ += excelSeparator;
            else
                appendLiteral(code_, QString(separator));
        }
    }

    void append(const QString& pattern, int nesting);

    const FormatSettings& settings_ = formatSettings();
    QString code_;
};

void DateTimeCodeWriter::append(const QString& pattern, int nesting)
{
    const std::vector<PatternToken> tokens = tokenizeDateTimePattern(pattern);
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const PatternToken& token = tokens[index];
        if (token.kind == PatternTokenKind::QuotedText) {
            appendLiteral(code_, token.text);
            continue;
        }
        if (token.kind == PatternTokenKind::AmPm) {
            code_ += token.marker == AmPmMarker::Letters ? QStringLiteral("A/P") : QStringLiteral("AM/PM");
            continue;
        }

        const qsizetype count = token.count;
        const auto repeated = [&](QChar excelLetter, qsizetype times) { code_ += QString(times, excelLetter); };

        switch (token.letter.unicode()) {
        case u'c':
            // The space is written between the two formats whatever they expand to, and the count
            // of the letter is not used.
            appendNested(settings_.shortDateFormat, nesting);
            code_ += u' ';
            appendNested(settings_.longTimeFormat, nesting);
            break;
        case u'd':
            // One to four letters mean the same in Excel; five stand for the short date format,
            // six or more for the long one.
            if (count <= 4)
                repeated(u'd', count);
            else if (count == 5)
                appendNested(settings_.shortDateFormat, nesting);
            else
                appendNested(settings_.longDateFormat, nesting);
            break;
        case u'm':
            // Right after an hour both read minutes, elsewhere months.
            repeated(u'm', std::min<qsizetype>(count, 4));
            break;
        case u'y':
            // One or two letters give the two-digit year, three or more the four-digit one.
            repeated(u'y', count <= 2 ? 2 : 4);
            break;
        case u'h':
            repeated(u'h', std::min<qsizetype>(count, 2));
            break;
        case u'n':
            // Stops at two, since mmm would be a month name in Excel.
            repeated(u'm', std::min<qsizetype>(count, 2));
            break;
        case u's':
            repeated(u's', std::min<qsizetype>(count, 2));
            break;
        case u'z':
            // Excel shows thousandths of a second only as decimals of the seconds.
            if (!code_.endsWith(u'.'))
                code_ += u'.';
            // Three decimals whatever the count. Both ss.zzz and sszzz come out as ss.000, because
            // the point is added only where code_ does not already end in one.
            code_ += QStringLiteral("000");
            break;
        case u't':
            appendNested(count == 1 ? settings_.shortTimeFormat : settings_.longTimeFormat, nesting);
            break;
        case u'/':
            appendSeparator(settings_.dateSeparator, u'/', count);
            break;
        case u':':
            appendSeparator(settings_.timeSeparator, u':', count);
            break;
        default: {
            // A point before milliseconds is Excel's decimal point, not text.
            const bool beforeMilliseconds = index + 1 < tokens.size() && tokens[index + 1].kind == PatternTokenKind::Run
                && tokens[index + 1].letter == u'z';
            if (token.letter == u'.' && beforeMilliseconds)
                code_ += QString(count, u'.');
            else
                appendLiteral(code_, token.source);
            break;
        }
        }
    }
}

QString formatCode(const QString& toolkitPattern, Decimals decimals)
{
    if (toolkitPattern.isEmpty())
        return QString();
    const std::vector<QString> sections = numberFormatSections(toolkitPattern);
    const auto code = [decimals](const QString& text) { return sectionCode(text, decimals); };
    // The first section is read without a check, so numberFormatSections has to return at least
    // one.
    const QString positive = code(sections[0]);
    // The toolkit shows a negative value through the positive section, with a minus in
    // front, when the negative section is empty; in Excel an empty section shows nothing.
    const bool ownNegative = sections.size() >= 2 && !sections[1].isEmpty();
    const bool ownZero = sections.size() >= 3 && !sections[2].isEmpty();
    // Excel tells sections by position, so a zero section needs a negative one before it even if
    // the pattern leaves that empty: 0.00;;0 becomes 0.00;-0.00;0. An empty zero section adds
    // nothing, and zero then takes the positive code.
    QString joined = positive;
    if (ownNegative || ownZero)
        joined += u';' + (ownNegative ? code(sections[1]) : u'-' + positive);
    if (ownZero)
        joined += u';' + code(sections[2]);
    return joined;
}

// The section the toolkit shows a value through.
QString sectionFor(const QString& toolkitPattern, double value)
{
    const std::vector<QString> sections = numberFormatSections(toolkitPattern);
    // Negative values look at section 1, zero at section 2, others at section 0. A missing or
    // empty section falls back to the first, matching the choices in formatCode.
    const std::size_t index = value < 0 ? 1 : value == 0 ? 2 : 0;
    return index < sections.size() && !sections[index].isEmpty() ? sections[index] : sections[0];
}

} // namespace

QString numberFormatCode(const QString& toolkitPattern)
{
    return formatCode(toolkitPattern, Decimals::AsWritten);
}

QString wholeValueFormatCode(const QString& toolkitPattern)
{
    // The decimals are dropped in each section that has only optional ones, and the result is
    // compared with the ordinary code. Equal codes mean no section changed, as for 0.00, and the
    // answer is empty.
    const QString whole = formatCode(toolkitPattern, Decimals::WithoutOptional);
    return whole == numberFormatCode(toolkitPattern) ? QString() : whole;
}

bool showsNoDecimals(const QString& toolkitPattern, double value)
{
    if (toolkitPattern.isEmpty())
        return false;
    const NumberFormatSection section = parseNumberFormatSection(sectionFor(toolkitPattern, value));
    if (!hasOnlyOptionalDecimals(section))
        return false;
    // Rounds to the decimals the section can show and looks for a remainder. With #,##0.##, the
    // scale is 100: 12.004 gives 1200, remainder 0, so no decimals show; 12.5 gives 1250,
    // remainder 50, so they do. The sign plays no part.
    const double scale = std::pow(10.0, section.decimalDigits);
    const double shown = std::round(std::abs(value) * scale);
    return std::fmod(shown, scale) == 0;
}

QString dateTimeFormatCode(const QString& toolkitPattern)
{
    return DateTimeCodeWriter().translate(toolkitPattern.isEmpty() ? QStringLiteral("c") : toolkitPattern);
}

} // namespace platform::excel
