/*
 * Converts day-count doubles to text and parses text into dates, times and numbers. Formatting
 * splits a pattern into tokens and appends the text of each to one result, calling itself again
 * when a letter stands for a format from the settings. Date and time parsing moves one scanner
 * through trimmed text; the scan helpers may stop before the end, so the public functions also
 * demand that nothing is left over. The throwing functions wrap the try functions and quote the
 * caller's untrimmed text in the EConvertError.
 */
#include "platform/format/Conversions.h"

#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"
#include "platform/format/DateTimePattern.h"
#include "platform/format/FormatSettings.h"

#include <QDate>
#include <QStringView>

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

namespace {

// The message must hold %1, which is replaced by the text that failed to convert.
[[noreturn]] void raiseConvertError(const char* message, const QString& text)
{
    throw EConvertError(QString::fromUtf8(message).arg(text));
}

// An hour is on the 12-hour clock when an am/pm marker follows it before the next hour.
bool usesTwelveHourClock(const std::vector<PatternToken>& tokens, std::size_t next)
{
    // In "hh h am/pm" the first hour stays on the 24-hour clock, because the second h is met
    // before the marker.
    for (std::size_t index = next; index < tokens.size(); ++index) {
        const PatternToken& token = tokens[index];
        if (token.kind == PatternTokenKind::AmPm)
            return true;
        if (token.kind == PatternTokenKind::Run && token.letter == u'h')
            return false;
    }
    return false;
}

QString padded(int number, int width)
{
    return QString::number(number).rightJustified(width, u'0');
}

// Index 0, which dayOfWeek and decodeDate give for a value outside the supported years, yields an
// empty name instead of reading before the array.
template <std::size_t size>
QString nameOf(const std::array<QString, size>& names, int oneBasedIndex)
{
    if (oneBasedIndex < 1 || static_cast<std::size_t>(oneBasedIndex) > size)
        return {};
    return names[static_cast<std::size_t>(oneBasedIndex - 1)];
}

// Decodes the value once; nested formats then read the same fields and write to the same result_.
// An object serves a single format call, because result_ is not cleared between calls.
class DateTimeFormatter {
public:
    explicit DateTimeFormatter(double value)
        : weekDay_(dayOfWeek(value))
    {
        decodeDate(value, year_, month_, day_);
        decodeTime(value, hour_, minute_, second_, millisecond_);
    }

    QString format(const QString& format)
    {
        append(format, 0);
        return result_;
    }

private:
    // The settings' formats may name each other ("c" inside the short date format);
    // two levels are plenty and stop a format that names itself.
    static constexpr int maximumNesting = 2;

    void appendNested(const QString& format, int nesting)
    {
        // The caller's pattern runs at nesting 0 and settings formats at 1 and 2; deeper ones add
        // nothing. A short date format of "c" therefore stops after two nested passes instead of
        // recursing without end.
        if (nesting < maximumNesting)
            append(format, nesting + 1);
    }

    void append(const QString& format, int nesting);

    const FormatSettings& settings_ = formatSettings();
    int year_ = 0;
    int month_ = 0;
    int day_ = 0;
    int weekDay_ = 0;
    int hour_ = 0;
    int minute_ = 0;
    int second_ = 0;
    int millisecond_ = 0;
    QString result_;
};

void DateTimeFormatter::append(const QString& format, int nesting)
{
    // The tokens and previousToken belong to this call alone. An am/pm marker in the outer pattern
    // thus leaves the hour of a nested time format as it is, and a nested format starts with no
    // preceding hour.
    const std::vector<PatternToken> tokens = tokenizeDateTimePattern(format);
    // Only the tokens count here, so that "hh' h 'mm" still reads minutes.
    QChar previousToken;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const PatternToken& token = tokens[index];
        if (token.kind == PatternTokenKind::QuotedText) {
            result_ += token.text;
            continue;
        }
        if (token.kind == PatternTokenKind::AmPm) {
            const bool pm = hour_ >= 12;
            switch (token.marker) {
            case AmPmMarker::Words:
                // The word is cut from the pattern itself to keep its case: "AM/PM" gives "PM"
                // from offset 3 when the hour is 12 or later, otherwise "AM" from offset 0.
                result_ += token.source.mid(pm ? 3 : 0, 2);
                break;
            case AmPmMarker::Letters:
                result_ += token.source.at(pm ? 2 : 0);
                break;
            case AmPmMarker::SettingsStrings:
                result_ += pm ? settings_.timePmString : settings_.timeAmString;
                break;
            }
            // Replaces h as the preceding token, so an mm after the marker is a month again.
            previousToken = u'a';
            continue;
        }

        const qsizetype count = token.count;
        switch (token.letter.unicode()) {
        case u'c':
            appendNested(settings_.shortDateFormat, nesting);
            // A value at midnight shows its date alone, without the blank. The fields are already
            // rounded, so a time of less than half a millisecond counts as midnight too.
            if (hour_ != 0 || minute_ != 0 || second_ != 0 || millisecond_ != 0) {
                result_ += u' ';
                appendNested(settings_.longTimeFormat, nesting);
            }
            break;
        case u'd':
            if (count == 1)
                result_ += QString::number(day_);
            else if (count == 2)
                result_ += padded(day_, 2);
            else if (count == 3)
                result_ += nameOf(settings_.shortDayNames, weekDay_);
            else if (count == 4)
                result_ += nameOf(settings_.longDayNames, weekDay_);
            else if (count == 5)
                appendNested(settings_.shortDateFormat, nesting);
            else
                appendNested(settings_.longDateFormat, nesting);
            break;
        case u'm':
            // In "hh:mm mm" the first mm is the minutes and the second the month, since the first
            // leaves m in previousToken. Three or more letters give a month name even right after
            // an hour.
            if (count <= 2 && previousToken == u'h')
                result_ += count == 1 ? QString::number(minute_) : padded(minute_, 2);
            else if (count == 1)
                result_ += QString::number(month_);
            else if (count == 2)
                result_ += padded(month_, 2);
            else if (count == 3)
                result_ += nameOf(settings_.shortMonthNames, month_);
            else
                result_ += nameOf(settings_.longMonthNames, month_);
            break;
        case u'y':
            // Year 2005 gives "05" for one or two letters and "2005" for three or more.
            result_ += count <= 2 ? padded(year_ % 100, 2) : padded(year_, 4);
            break;
        case u'h': {
            int hour = hour_;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (usesTwelveHourClock(tokens, index + 1))
                hour = hour_ % 12 == 0 ? 12 : hour_ % 12;
            result_ += count == 1 ? QString::number(hour) : padded(hour, 2);
            break;
        }
        case u'n':
            result_ += count == 1 ? QString::number(minute_) : padded(minute_, 2);
            break;
        case u's':
            result_ += count == 1 ? QString::number(second_) : padded(second_, 2);
            break;
        case u'z':
            result_ += count < 3 ? QString::number(millisecond_) : padded(millisecond_, 3);
            break;
        case u't':
            appendNested(count == 1 ? settings_.shortTimeFormat : settings_.longTimeFormat,
                         nesting);
            break;
        case u'/':
            result_ += QString(count, settings_.dateSeparator);
            // Leaves previousToken alone, as the time separator and plain characters below do, so
            // the mm in "hh:mm" or "hh.mm" still follows an hour.
            continue;
        case u':':
            result_ += QString(count, settings_.timeSeparator);
            continue;
        default:
            result_ += token.source;
            continue;
        }
        previousToken = token.letter;
    }
}

// A cursor over text it does not own: the string behind the view must outlive the scanner, so
// callers keep the trimmed copy in a local variable. A failed readNumber can leave the position in
// the middle of the digits; callers then give up or start afresh from the whole text.
class TextScanner {
public:
    explicit TextScanner(QStringView text)
        : text_(text)
    {
    }

    bool atEnd() const { return position_ >= text_.size(); }
    qsizetype position() const { return position_; }
    void rewind(qsizetype position) { position_ = position; }

    bool skipBlanks()
    {
        const qsizetype start = position_;
        while (!atEnd() && text_.at(position_).isSpace())
            ++position_;
        return position_ > start;
    }

    bool skip(QChar character)
    {
        if (atEnd() || text_.at(position_) != character)
            return false;
        ++position_;
        return true;
    }

    bool skipWord(QStringView word)
    {
        // An empty am or pm string in the settings would match at any position, and scanPm would
        // then find a marker in a time that has none.
        if (word.isEmpty() || !text_.mid(position_).startsWith(word, Qt::CaseInsensitive))
            return false;
        position_ += word.size();
        return true;
    }

    // A run of more digits than allowed is no match at all, not a shorter number.
    bool readNumber(int maximumDigits, int& value, int& digits)
    {
        value = 0;
        digits = 0;
        while (!atEnd() && text_.at(position_) >= u'0' && text_.at(position_) <= u'9') {
            // Checked before the digit is added, so value holds at most maximumDigits digits; with
            // the limits of 2 to 4 used here it cannot overflow.
            if (++digits > maximumDigits)
                return false;
            value = value * 10 + (text_.at(position_).unicode() - u'0');
            ++position_;
        }
        return digits > 0;
    }

    bool readNumber(int maximumDigits, int& value)
    {
        int digits = 0;
        return readNumber(maximumDigits, value, digits);
    }

private:
    QStringView text_;
    qsizetype position_ = 0;
};

enum class DatePart { day, month, year };

// Gives the order in which the numbers of a date are to be read, from the first appearance of d, m
// and y in the format. Parts the format lacks follow in the order day, month, year, so the result
// is a full permutation: "mm/yyyy" gives month, year, day.
std::array<DatePart, 3> dateOrder(QStringView format)
{
    std::array<DatePart, 3> order{};
    std::array<bool, 3> seen{};
    std::size_t found = 0;
    auto note = [&](DatePart part) {
        const auto index = static_cast<std::size_t>(part);
        if (!seen[index]) {
            seen[index] = true;
            order[found++] = part;
        }
    };
    for (const PatternToken& token : tokenizeDateTimePattern(format)) {
        if (token.kind != PatternTokenKind::Run)
            continue;
        if (token.letter == u'd')
            note(DatePart::day);
        else if (token.letter == u'm')
            note(DatePart::month);
        else if (token.letter == u'y')
            note(DatePart::year);
    }
    for (const DatePart part : {DatePart::day, DatePart::month, DatePart::year})
        note(part);
    return order;
}

// Places a two-digit year in the hundred years that begin centuryWindow years before the current
// one. If the current year were 2030 and the window 50, start would be 1980: 85 becomes 1985,
// while 75 first gives 1975, lies before start and moves to 2075.
int expandTwoDigitYear(int lastTwoDigits, int centuryWindow)
{
    const int start = QDate::currentDate().year() - centuryWindow;
    const int year = start - start % 100 + lastTwoDigits;
    // A window of 0 is no window at all: the current century, as the toolkit has it.
    return centuryWindow > 0 && year < start ? year + 100 : year;
}

bool scanDate(TextScanner& scanner, double& result)
{
    const FormatSettings& settings = formatSettings();
    std::array<int, 3> values{};
    std::array<int, 3> digits{};
    std::size_t count = 0;
    // The count is tested before a separator is skipped, so a separator after the third number
    // stays unread and the caller's end check rejects "1/2/3/". A separator after the first or
    // second number demands another number.
    do {
        if (!scanner.readNumber(4, values[count], digits[count]))
            return false;
        ++count;
    } while (count < 3 && scanner.skip(settings.dateSeparator));
    if (count < 2)
        return false;

    int year = QDate::currentDate().year();
    int month = 0;
    int day = 0;
    std::size_t next = 0;
    // The index next moves on only when a number is used. With two numbers the year is passed over
    // and keeps its current-year default, so "5/3" in year-month-day order is month 5, day 3.
    for (const DatePart part : dateOrder(settings.shortDateFormat)) {
        if (part == DatePart::year) {
            if (count == 2)
                continue;
            // The digits typed decide, not the value: "24" goes through the century window, but
            // "0024" is the year 24.
            year = digits[next] <= 2
                ? expandTwoDigitYear(values[next], settings.twoDigitYearCenturyWindow)
                : values[next];
        } else if (part == DatePart::month) {
            month = values[next];
        } else {
            day = values[next];
        }
        ++next;
    }
    return tryEncodeDate(year, month, day, result);
}

// Gives false for am, true for pm and no value when neither follows. The two-letter words are
// tried before the single letters; taking "a" from "am" first would leave an "m" behind and fail
// the caller's end check.
std::optional<bool> scanPm(TextScanner& scanner)
{
    const FormatSettings& settings = formatSettings();
    if (scanner.skipWord(settings.timeAmString))
        return false;
    if (scanner.skipWord(settings.timePmString))
        return true;
    if (scanner.skipWord(u"am") || scanner.skipWord(u"a"))
        return false;
    if (scanner.skipWord(u"pm") || scanner.skipWord(u"p"))
        return true;
    return std::nullopt;
}

bool scanTime(TextScanner& scanner, double& result)
{
    const QChar separator = formatSettings().timeSeparator;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    if (!scanner.readNumber(2, hour))
        return false;
    if (scanner.skip(separator)) {
        if (!scanner.readNumber(2, minute))
            return false;
        if (scanner.skip(separator)) {
            if (!scanner.readNumber(2, second))
                return false;
            // These digits are a count of milliseconds, not a decimal fraction: ".5" is 5
            // milliseconds and ".500" is 500.
            if (scanner.skip(u'.') && !scanner.readNumber(3, millisecond))
                return false;
        }
    }

    // Blanks belong to the time only if a marker follows them; otherwise the scanner goes back to
    // where the time ended.
    const qsizetype beforeMarker = scanner.position();
    scanner.skipBlanks();
    if (const std::optional<bool> pm = scanPm(scanner)) {
        if (hour < 1 || hour > 12)
            return false;
        // Taking the hour modulo 12 first turns 12 am into 0 and keeps 12 pm at 12, while 3 pm
        // becomes 15. An hour such as 0 or 13 beside a marker has been refused above.
        hour = hour % 12 + (*pm ? 12 : 0);
    } else {
        scanner.rewind(beforeMarker);
    }
    return tryEncodeTime(hour, minute, second, millisecond, result);
}

int hexadecimalDigit(QChar character)
{
    const char16_t code = character.unicode();
    if (code >= u'0' && code <= u'9')
        return code - u'0';
    if (code >= u'a' && code <= u'f')
        return code - u'a' + 10;
    if (code >= u'A' && code <= u'F')
        return code - u'A' + 10;
    return -1;
}

// Builds the number in the unsigned type of the same width, so that neither the bit patterns nor
// the most negative value overflow on the way. The result is written only on success.
template <typename Integer>
bool tryParseInteger(const QString& text, Integer& result)
{
    using Magnitude = std::make_unsigned_t<Integer>;
    const QString trimmed = text.trimmed();
    const QStringView view(trimmed);
    qsizetype position = 0;
    bool negative = false;
    if (!view.isEmpty() && (view.front() == u'+' || view.front() == u'-')) {
        negative = view.front() == u'-';
        ++position;
    }
    bool hexadecimal = true;
    if (view.mid(position).startsWith(u'$'))
        position += 1;
    else if (view.mid(position).startsWith(u"0x", Qt::CaseInsensitive))
        position += 2;
    else
        hexadecimal = false;
    // Refuses empty text as well as a sign or a prefix with no digits after it.
    if (position >= view.size())
        return false;

    // Hexadecimal digits are a bit pattern and may fill the whole word; decimal ones
    // are a magnitude, one larger on the negative side.
    const Magnitude limit = hexadecimal
        ? std::numeric_limits<Magnitude>::max()
        : static_cast<Magnitude>(std::numeric_limits<Integer>::max())
            + (negative ? Magnitude{1} : Magnitude{0});
    const Magnitude base = hexadecimal ? 16 : 10;
    Magnitude magnitude = 0;
    for (; position < view.size(); ++position) {
        const int digit = hexadecimalDigit(view.at(position));
        // The digit reader knows hexadecimal letters in both bases, so the comparison with base is
        // what refuses "1A" as a decimal number.
        if (digit < 0 || static_cast<Magnitude>(digit) >= base)
            return false;
        const auto digitValue = static_cast<Magnitude>(digit);
        // Tests for overflow before it can happen. For a 32-bit int, 2147483648 fails at its last
        // digit, as (2147483647 - 8) / 10 is 214748363, less than the 214748364 read so far; with
        // a minus sign the limit is one higher and it passes.
        if (magnitude > (limit - digitValue) / base)
            return false;
        magnitude = magnitude * base + digitValue;
    }
    // The sign applies to hexadecimal text too: "-$10" is -16. Subtracting from zero in the
    // unsigned type wraps instead of overflowing.
    result = static_cast<Integer>(negative ? Magnitude{0} - magnitude : magnitude);
    return true;
}

} // namespace

QString formatDateTime(const QString& format, double value)
{
    return DateTimeFormatter(value).format(format.isEmpty() ? QStringLiteral("c") : format);
}

QString dateToStr(double value)
{
    return formatDateTime(QStringLiteral("ddddd"), value);
}

QString timeToStr(double value)
{
    return formatDateTime(QStringLiteral("tt"), value);
}

QString dateTimeToStr(double value)
{
    return formatDateTime(QStringLiteral("c"), value);
}

bool tryStrToDate(const QString& text, double& result)
{
    const QString trimmed = text.trimmed();
    TextScanner scanner(trimmed);
    return scanDate(scanner, result) && scanner.atEnd();
}

double strToDate(const QString& text)
{
    double result = 0;
    if (!tryStrToDate(text, result))
        raiseConvertError("'%1' no es una fecha válida", text);
    return result;
}

bool tryStrToDateTime(const QString& text, double& result)
{
    const QString trimmed = text.trimmed();
    TextScanner scanner(trimmed);
    double date = 0;
    // The failed date scan may have moved the scanner, so the time is parsed from the start of the
    // text. "10:30" gets here when the colon is not the date separator, because a single number is
    // no date.
    if (!scanDate(scanner, date))
        return tryStrToTime(trimmed, result);
    double time = 0;
    // After a valid date there is either nothing more or at least one blank and a complete time;
    // any other remainder fails without a second attempt as a time.
    if (!scanner.atEnd() && !(scanner.skipBlanks() && scanTime(scanner, time) && scanner.atEnd()))
        return false;
    result = combineDateTime(date, time);
    return true;
}

double strToDateTime(const QString& text)
{
    double result = 0;
    if (!tryStrToDateTime(text, result))
        raiseConvertError("'%1' no es una fecha y hora válida", text);
    return result;
}

bool tryStrToTime(const QString& text, double& result)
{
    const QString trimmed = text.trimmed();
    TextScanner scanner(trimmed);
    return scanTime(scanner, result) && scanner.atEnd();
}

double strToTime(const QString& text)
{
    double result = 0;
    if (!tryStrToTime(text, result))
        raiseConvertError("'%1' no es una hora válida", text);
    return result;
}

bool tryStrToInt(const QString& text, int& result)
{
    return tryParseInteger(text, result);
}

int strToInt(const QString& text)
{
    int result = 0;
    if (!tryStrToInt(text, result))
        raiseConvertError("'%1' no es un valor entero válido", text);
    return result;
}

bool tryStrToInt64(const QString& text, qint64& result)
{
    return tryParseInteger(text, result);
}

qint64 strToInt64(const QString& text)
{
    qint64 result = 0;
    if (!tryStrToInt64(text, result))
        raiseConvertError("'%1' no es un valor entero válido", text);
    return result;
}

bool tryStrToFloat(const QString& text, double& result)
{
    // Rewritten in the C locale's spelling for from_chars, which, unlike strtod, does
    // not depend on the process locale Qt sets at start-up.
    const QString trimmed = text.trimmed();
    const QChar decimalSeparator = formatSettings().decimalSeparator;
    std::string spelling;
    qsizetype position = 0;
    auto copySign = [&] {
        // A plus sign is consumed but not copied, because from_chars does not accept one in front
        // of a number.
        if (position < trimmed.size() && (trimmed.at(position) == u'+' || trimmed.at(position) == u'-')) {
            if (trimmed.at(position) == u'-')
                spelling += '-';
            ++position;
        }
    };
    auto copyDigits = [&] {
        const qsizetype start = position;
        while (position < trimmed.size() && trimmed.at(position) >= u'0' && trimmed.at(position) <= u'9')
            spelling += static_cast<char>(trimmed.at(position++).unicode());
        return position - start;
    };

    copySign();
    qsizetype mantissaDigits = copyDigits();
    if (position < trimmed.size() && trimmed.at(position) == decimalSeparator) {
        ++position;
        spelling += '.';
        mantissaDigits += copyDigits();
    }
    // Digits on either side of the separator are enough, so "5." and ".5" pass with a point as
    // separator, while a lone separator or an exponent without a mantissa fails. Words such as
    // "inf" and "nan" are refused here as well.
    if (mantissaDigits == 0)
        return false;
    if (position < trimmed.size() && trimmed.at(position).toLower() == u'e') {
        ++position;
        spelling += 'e';
        copySign();
        if (copyDigits() == 0)
            return false;
    }
    if (position != trimmed.size())
        return false;

    double value = 0;
    const char* end = spelling.data() + spelling.size();
    const auto [stop, error] = std::from_chars(spelling.data(), end, value);
    // Well-formed text can still fail here when its value does not fit a double, such as 1e999.
    if (error != std::errc() || stop != end)
        return false;
    result = value;
    return true;
}

double strToFloat(const QString& text)
{
    double result = 0;
    if (!tryStrToFloat(text, result))
        raiseConvertError("'%1' no es un valor de punto flotante válido", text);
    return result;
}

} // namespace platform
