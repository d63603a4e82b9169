/*
 * Tests the conversions between text, numbers and dates, where a date is a double: whole days from
 * 1899-12-30 with the time of day as the fraction. The tests go from day arithmetic to formatting,
 * then to parsing dates, times, integers and floats. Formatting and parsing both depend on one
 * process-wide settings object, so a test that changes a separator or a pattern changes what later
 * calls write and accept. Most tests are tables of cases run through a loop, with a trace that
 * names the failing row.
 */
#include "platform/errors/errors.h"
#include "platform/format/Conversions.h"
#include "platform/format/DateTime.h"
#include "platform/format/FormatSettings.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

using namespace platform;

namespace {

// Half a millisecond: the resolution every conversion rounds to.
constexpr double halfMillisecond = 0.5 / 86400000.0;

// The settings are process-wide: every test starts from, and leaves behind, the defaults.
class Format : public ::testing::Test {
protected:
    void SetUp() override { resetFormatSettings(); }
    // Runs even when a test stops early at a failed ASSERT, so changed settings do not leak into
    // whatever runs next in the process.
    void TearDown() override { resetFormatSettings(); }
};

int currentYear()
{
    // Expected years are derived from the clock because a date without a year takes the current
    // one and the two-digit century window moves with it.
    return QDate::currentDate().year();
}

// Thursday 29 February 2024, 13:05:09.007.
double sampleDateTime()
{
    // Gives 45351 plus 47109.007 of the day's 86400 seconds, about 45351.54524. The date, hour,
    // minute, second and millisecond all differ, so a swapped field shows up in the text.
    return combineDateTime(encodeDate(2024, 2, 29), encodeTime(13, 5, 9, 7));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Day numbers

TEST_F(Format, DayNumbersCountFromTheLastDaysOf1899)
{
    struct Case { int year; int month; int day; double number; };
    // The first and last supported days are the ones stored values of the module hold
    // as "minimum" and "maximum" dates; 1900 was not a leap year.
    const std::vector<Case> cases = {
        {1899, 12, 30, 0},      {1899, 12, 31, 1},       {1900, 1, 1, 2},
        {1900, 3, 1, 61},       {1899, 12, 29, -1},      {2024, 2, 29, 45351},
        {2000, 1, 1, 36526},    {1, 1, 1, -693593},      {9999, 12, 31, 2958465},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << '-' << c.month << '-' << c.day);
        // Day numbers are whole and fit a double exactly, so plain equality is right. The 1900
        // rule can be followed in the table: 1 January is 2, and 31 days of January plus 28 of
        // February give 61 for 1 March; a leap year would give 62.
        EXPECT_EQ(encodeDate(c.year, c.month, c.day), c.number);
        // Declared inside the loop and zeroed, so a decodeDate that wrote nothing could not pass
        // on the numbers of the row before.
        int year = 0;
        int month = 0;
        int day = 0;
        decodeDate(c.number, year, month, day);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
}

TEST_F(Format, ImpossibleDatesAndTimesAreRefused)
{
    struct DateCase { int year; int month; int day; };
    // 1900 is divisible by 100 but not by 400, so its 29 February is refused, while the one of
    // 2000 is accepted below. Years 0 and 10000 are one step outside the supported range of 1 to
    // 9999.
    const std::vector<DateCase> dates = {
        {2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {2024, 0, 1},  {2024, 13, 1},
        {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}, {2024, 1, 32},
    };
    for (const DateCase& c : dates) {
        SCOPED_TRACE(testing::Message() << c.year << '-' << c.month << '-' << c.day);
        double result = 123;
        EXPECT_FALSE(tryEncodeDate(c.year, c.month, c.day, result));
        EXPECT_EQ(result, 123) << "a refused date must leave the result alone";
        EXPECT_THROW(encodeDate(c.year, c.month, c.day), EConvertError);
    }
    double result = 0;
    EXPECT_TRUE(tryEncodeDate(2000, 2, 29, result)) << "2000 is a leap year";
    // Each call puts one field just past its range. Nothing rolls over into the next field, and
    // 24:00 is not taken as the end of the day.
    EXPECT_FALSE(tryEncodeTime(24, 0, 0, 0, result));
    EXPECT_FALSE(tryEncodeTime(0, 60, 0, 0, result));
    EXPECT_FALSE(tryEncodeTime(0, 0, 60, 0, result));
    EXPECT_FALSE(tryEncodeTime(0, 0, 0, 1000, result));
    EXPECT_FALSE(tryEncodeTime(-1, 0, 0, 0, result));
    EXPECT_THROW(encodeTime(25, 0, 0, 0), EConvertError);
}

TEST_F(Format, TheFractionIsTheTimeOfDayAlsoBeforeTheEpoch)
{
    // Quarters of a day are exact in binary, so these can be compared without a tolerance.
    EXPECT_EQ(encodeTime(6, 0, 0, 0), 0.25);
    EXPECT_EQ(encodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(encodeTime(18, 0, 0, 0), 0.75);

    struct Case { double date; double time; double combined; };
    const std::vector<Case> cases = {
        {45351, 0.75, 45351.75},
        {0, 0.25, 0.25},
        // 1899-12-29 06:00: the fraction is still the time, so the value grows away
        // from zero.
        {-1, 0.25, -1.25},
        {-2, 0.5, -2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "combined " << c.combined);
        // For a negative date the time is subtracted: day -1 at 06:00 is -1 - 0.25 = -1.25, where
        // a plain sum would give -0.75. dateOf must therefore cut towards zero, since rounding
        // down would turn -1.25 into -2.
        EXPECT_EQ(combineDateTime(c.date, c.time), c.combined);
        EXPECT_EQ(dateOf(c.combined), c.date);
        EXPECT_NEAR(timeOf(c.combined), c.time, halfMillisecond);
    }

    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    decodeDate(-1.25, year, month, day);
    decodeTime(-1.25, hour, minute, second, millisecond);
    EXPECT_EQ(QDate(year, month, day), QDate(1899, 12, 29));
    EXPECT_EQ(QTime(hour, minute, second, millisecond), QTime(6, 0));

    // Seven milliseconds have no exact binary fraction, so decodeTime has to round to the nearest
    // millisecond; cutting off could give 6.
    decodeTime(sampleDateTime(), hour, minute, second, millisecond);
    EXPECT_EQ(QTime(hour, minute, second, millisecond), QTime(13, 5, 9, 7));
}

// The value lies 0.2 ms before midnight, less than half a millisecond, so it rounds up to 24:00.
// That carry has to reach the date as well: day 45351 becomes 45352 with time zero, in the
// decoding functions and in the formatted text alike.
TEST_F(Format, AValueAHairBeforeMidnightIsTheNextDay)
{
    // The same rounding on both halves: never the old date with 24:00 or 23:59:59.1000.
    const double hairBefore = 45351.0 + (86400000.0 - 0.2) / 86400000.0;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    decodeDate(hairBefore, year, month, day);
    decodeTime(hairBefore, hour, minute, second, millisecond);
    EXPECT_EQ(QDate(year, month, day), QDate(2024, 3, 1));
    EXPECT_EQ(QTime(hour, minute, second, millisecond), QTime(0, 0));
    EXPECT_EQ(formatDateTime("yyyy-mm-dd hh:nn:ss.zzz", hairBefore), "2024-03-01 00:00:00.000");

    // Before the epoch the next day is the one nearer to zero.
    const double hairBeforeNegative = -(1.0 + (86400000.0 - 0.2) / 86400000.0);
    // The value is about -1.9999999977: day -1, 29 December, a hair before its midnight. The carry
    // leads to day 0, the 30th; rounding the number itself would give -2, the 28th.
    EXPECT_EQ(formatDateTime("yyyy-mm-dd hh:nn:ss.zzz", hairBeforeNegative),
              "1899-12-30 00:00:00.000");
}

TEST_F(Format, DayOfWeekCountsFromSunday)
{
    struct Case { double value; int weekDay; };
    // The rows cross zero and a week boundary on the negative side, where C++'s remainder operator
    // gives zero or negative results and needs correcting. -1.75 still belongs to day -1, a
    // Friday, because the date part is cut towards zero.
    const std::vector<Case> cases = {
        {0, 7},       // 1899-12-30, a Saturday
        {1, 1},       // Sunday
        {-1, 6},      // Friday
        {-6, 1},      // Sunday 1899-12-24
        {-7, 7},      // Saturday 1899-12-23
        {-1.75, 6},   // the time of day does not move the day
        {45351.9, 5}, // Thursday 2024-02-29
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        EXPECT_EQ(dayOfWeek(c.value), c.weekDay);
    }
    // A value beyond the supported years answers 0, which is none of the week days 1 to 7.
    EXPECT_EQ(dayOfWeek(1e12), 0);
}

TEST_F(Format, ValuesOutsideTheSupportedYearsDecodeAsZero)
{
    // The first two values are one day outside either end. The huge ones, infinity and NaN cannot
    // be cast to an integer with a defined result, so the range check has to come before any cast.
    // NaN also compares false with both limits, so a check of the form "below the minimum or above
    // the maximum" would let it through.
    for (const double value : {-693594.0, 2958466.0, 1e300, -1e300,
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(testing::Message() << "value " << value);
        // Starting from -1 shows that decodeDate writes zeros for such a value, unlike
        // tryEncodeDate, which leaves its result untouched on refusal.
        int year = -1;
        int month = -1;
        int day = -1;
        decodeDate(value, year, month, day);
        EXPECT_EQ(year, 0);
        EXPECT_EQ(month, 0);
        EXPECT_EQ(day, 0);
        EXPECT_FALSE(toQDate(value).isValid());
        EXPECT_FALSE(toQDateTime(value).isValid());
    }
}

TEST_F(Format, QtDatesConvertBothWays)
{
    EXPECT_EQ(fromQDate(QDate(2024, 2, 29)), 45351);
    // The time is dropped, not rounded: 45351.99 is still 29 February.
    EXPECT_EQ(toQDate(45351.99), QDate(2024, 2, 29));
    EXPECT_EQ(toQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(fromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_NEAR(fromQDateTime(toQDateTime(sampleDateTime())), sampleDateTime(), halfMillisecond);

    // "No date" for what cannot be a date.
    EXPECT_EQ(fromQDate(QDate()), 0.0);
    // Zero is also the number of 1899-12-30, so a caller cannot tell that day from "no date" by
    // the number alone.
    EXPECT_EQ(fromQDateTime(QDateTime()), 0.0);
    // Qt accepts the year 10000 but the platform's range ends at 9999. The next line's year 0 does
    // not exist in QDate, so that date is already invalid.
    EXPECT_EQ(fromQDate(QDate(10000, 1, 1)), 0.0);
    EXPECT_EQ(fromQDate(QDate(0, 1, 1)), 0.0);
}

// The clock reads the local time of the machine's zone, as Qt's local clock does.
TEST_F(Format, NowIsTheLocalTime)
{
    const double before = fromQDateTime(QDateTime::currentDateTime());
    const double current = now();
    const double after = fromQDateTime(QDateTime::currentDateTime());
    // The reading must fall between the two Qt readings. The margin absorbs the rounding to
    // milliseconds, which could otherwise put the value just outside when all three fall close
    // together.
    EXPECT_GE(current, before - halfMillisecond);
    EXPECT_LE(current, after + halfMillisecond);
}

// ---------------------------------------------------------------------------------------
// Date and time to text

TEST_F(Format, FormatLettersWriteTheDateAndTime)
{
    struct Case { const char* format; const char* text; };
    // Some rules the rows fix: one or two y give two digits, three or four give the full year.
    // "am/pm" and "a/p" print in the case written in the pattern, while "ampm" takes its text from
    // the settings. In "hh:mm dd/mm" the second mm is the month again, because the letter before
    // it is a day. A doubled quote is no escape: 'it''s' is two quoted pieces side by side, hence
    // "its".
    const std::vector<Case> cases = {
        {"yyyy-mm-dd", "2024-02-29"},
        {"d/m/yy", "29/2/24"},
        {"y yyy", "24 2024"},
        {"DD/MM/YYYY", "29/02/2024"},
        {"ddd dddd", "jue jueves"},
        {"mmm mmmm", "feb febrero"},
        {"ddddd", "29/02/2024"},
        {"dddddd", "jueves, 29 de febrero de 2024"},
        {"h:n:s", "13:5:9"},
        {"hh:nn:ss.zzz", "13:05:09.007"},
        {"z", "7"},
        // m right after an hour is the minute, even across quoted text.
        {"hh:mm", "13:05"},
        {"h:m", "13:5"},
        {"hh' h 'mm", "13 h 05"},
        {"hh:mm dd/mm", "13:05 29/02"},
        {"mm", "02"},
        {"h am/pm", "1 pm"},
        {"h AM/PM", "1 PM"},
        {"hh:nn a/p", "01:05 p"},
        {"h ampm", "1 p.m."},
        {"t", "13:05"},
        {"tt", "13:05:09"},
        {"c", "29/02/2024 13:05:09"},
        {"", "29/02/2024 13:05:09"},
        {"'yyyy' yyyy", "yyyy 2024"},
        {"\"dd\" dd", "dd 29"},
        {"'it''s'", "its"},
        {"yyyy 'open", "2024 open"},
        {"[yyyy]!", "[2024]!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatDateTime(QString::fromUtf8(c.format), sampleDateTime()),
                  QString::fromUtf8(c.text));
    }
}

TEST_F(Format, TheTwelveHourClockHasNoHourZero)
{
    struct Case { int hour; const char* text; };
    const std::vector<Case> cases = {
        {0, "12 am"}, {1, "1 am"}, {11, "11 am"}, {12, "12 pm"}, {13, "1 pm"}, {23, "11 pm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hour);
        // Adding the time to the day works because 45351 is positive; for days before zero the two
        // must be joined with combineDateTime.
        EXPECT_EQ(formatDateTime("h am/pm", 45351 + encodeTime(c.hour, 0, 0, 0)), c.text);
    }
    // Without a marker after it the hour stays on the 24-hour clock.
    EXPECT_EQ(formatDateTime("am/pm hh", 45351 + encodeTime(13, 0, 0, 0)), "pm 13");
}

TEST_F(Format, DateTimeTextLeavesOutMidnight)
{
    // A whole number has no time to show, so only the date is written. Nothing is lost:
    // tryStrToDateTime reads a date alone as the same whole number.
    EXPECT_EQ(dateTimeToStr(45351), "29/02/2024");
    EXPECT_EQ(dateTimeToStr(45351.5), "29/02/2024 12:00:00");
    EXPECT_EQ(dateToStr(45351.5), "29/02/2024");
    EXPECT_EQ(timeToStr(45351.5), "12:00:00");
    EXPECT_EQ(dateTimeToStr(-1.25), "29/12/1899 06:00:00");
    // The year is padded to four digits. The padding matters when reading back, since two digits
    // would be placed in the century window while four are the year as written.
    EXPECT_EQ(formatDateTime("yyyy", encodeDate(5, 1, 1)), "0005");
    EXPECT_EQ(formatDateTime("yy", encodeDate(2005, 1, 1)), "05");
}

TEST_F(Format, SeparatorsAndNamesComeFromTheCurrentSettings)
{
    FormatSettings& settings = formatSettings();
    settings.dateSeparator = u'-';
    settings.timeSeparator = u'.';
    settings.shortDateFormat = "yyyy/mm/dd";
    settings.longTimeFormat = "hh:nn";
    // The month names are indexed from zero, so entry 1 is February.
    settings.longMonthNames[1] = "February";
    settings.timePmString = "PM";
    // The slash and the colon in a pattern stand for the separators of the settings and are not
    // printed as typed.
    EXPECT_EQ(formatDateTime("dd/mm/yyyy hh:nn", sampleDateTime()), "29-02-2024 13.05");
    EXPECT_EQ(formatDateTime("mmmm h ampm", sampleDateTime()), "February 1 PM");
    // dateTimeToStr joins the short date format and the long time format with a blank, here
    // "yyyy/mm/dd" and "hh:nn", each with its replaced separator.
    EXPECT_EQ(dateTimeToStr(sampleDateTime()), "2024-02-29 13.05");
}

TEST_F(Format, FormatsThatNameEachOtherStop)
{
    // A short date format that names itself, directly and through "c", must not recurse
    // without end; its own letters still print.
    formatSettings().shortDateFormat = "dd/mm/yyyy' 'ddddd' 'c";
    // The second date comes from "ddddd" expanding the same format once more. Only the beginning
    // is compared, so the test leaves open how deep the expansion goes before it stops.
    EXPECT_TRUE(dateToStr(45351).startsWith("29/02/2024 29/02/2024"));
}

TEST_F(Format, ResetRestoresTheSuiteDefaults)
{
    FormatSettings& settings = formatSettings();
    settings.shortDateFormat = "yyyy-mm-dd";
    settings.dateSeparator = u'-';
    settings.timeSeparator = u'.';
    settings.longTimeFormat = "hh";
    settings.decimalSeparator = u'.';
    settings.thousandSeparator = u',';
    settings.twoDigitYearCenturyWindow = 0;
    // Day names also count from zero, starting at Sunday: Thursday is entry 4 here although
    // dayOfWeek answers 5 for it.
    settings.longDayNames[4] = "Thursday";

    resetFormatSettings();

    const FormatSettings& reset = formatSettings();
    // The reset has to assign into the existing object; replacing it would leave references taken
    // earlier pointing at something else.
    EXPECT_EQ(&reset, &settings) << "callers keep the reference";
    EXPECT_EQ(reset.shortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(reset.dateSeparator, u'/');
    EXPECT_EQ(reset.timeSeparator, u':');
    EXPECT_EQ(reset.shortTimeFormat, "hh:nn");
    EXPECT_EQ(reset.longTimeFormat, "hh:nn:ss");
    EXPECT_EQ(reset.decimalSeparator, u',');
    EXPECT_EQ(reset.thousandSeparator, u'.');
    EXPECT_EQ(reset.twoDigitYearCenturyWindow, 50);
    // The sample date is a Thursday, so this reads back the very name that was overwritten above.
    EXPECT_EQ(formatDateTime("dddd", sampleDateTime()), "jueves");
    EXPECT_EQ(dateTimeToStr(sampleDateTime()), "29/02/2024 13:05:09");
}

// ---------------------------------------------------------------------------------------
// Text to date and time

namespace {

struct ParseCase {
    const char* text;
    bool valid;
    // The default lets rows of refused text leave the value out.
    double value = 0;
};

// Runs each text through one of the tryStrTo functions, which share this signature. The value is
// compared only when the text was both expected to parse and did; for refused text just the answer
// counts.
void expectParses(const std::vector<ParseCase>& cases, bool (*parse)(const QString&, double&))
{
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -999, so a parser that answers true without writing a result fails the
        // comparison.
        double result = -999;
        const bool parsed = parse(QString::fromUtf8(c.text), result);
        EXPECT_EQ(parsed, c.valid);
        if (parsed && c.valid) {
            EXPECT_NEAR(result, c.value, halfMillisecond);
        }
    }
}

} // namespace

TEST_F(Format, DatesAreReadInTheShortDateFormatsOrder)
{
    const double leapDay = encodeDate(2024, 2, 29);
    const double thisYearsIdes = encodeDate(currentYear(), 3, 15);
    struct OrderCase {
        const char* shortDateFormat;
        QChar separator;
        std::vector<ParseCase> cases;
    };
    // A text that does not fit the order is refused, never reinterpreted: under "mm/dd/yyyy",
    // 29/02/2024 has month 29 and fails instead of being swapped. With two numbers the year is the
    // missing part and the current one is taken, so "3/15" is 15 March in both orders that put the
    // month before the day.
    const std::vector<OrderCase> orders = {
        {"dd/mm/yyyy", u'/', {
            {"29/02/2024", true, leapDay},
            {"29/2/2024", true, leapDay},
            {"  29/02/2024 ", true, leapDay},
            {"15/3", true, thisYearsIdes},
            {"02/29/2024", false},
            {"2024/02/29", false},
            {"29-02-2024", false},
            {"29/02/2023", false},
            {"31/04/2024", false},
            {"00/01/2024", false},
            {"01/13/2024", false},
            {"29/02/2024x", false},
            {"29/02/20240", false},
            {"00029/02/2024", false},
            {"29/02/", false},
            {"29", false},
            {"/02/2024", false},
            {"a/b/c", false},
            {"", false},
        }},
        {"yyyy/mm/dd", u'/', {
            {"2024/02/29", true, leapDay},
            {"2024/2/29", true, leapDay},
            {"29/02/2024", false},
            {"3/15", true, thisYearsIdes},
        }},
        {"mm/dd/yyyy", u'/', {
            {"02/29/2024", true, leapDay},
            {"29/02/2024", false},
            {"3/15", true, thisYearsIdes},
        }},
        // The order comes from the letters, whatever their case or separator, and
        // quoted text does not count.
        {"'day' yyyy-MM-DD", u'-', {
            {"2024-02-29", true, leapDay},
            {"2024/02/29", false},
        }},
    };
    for (const OrderCase& order : orders) {
        SCOPED_TRACE(order.shortDateFormat);
        // The order and the separator are separate settings, and both are set for each group, so
        // nothing carries over from the group before.
        formatSettings().shortDateFormat = QString::fromUtf8(order.shortDateFormat);
        formatSettings().dateSeparator = order.separator;
        expectParses(order.cases, tryStrToDate);
    }
}

TEST_F(Format, TwoDigitYearsFallInTheCenturyWindow)
{
    formatSettings().shortDateFormat = "dd/mm/yy";
    // Parses 1 June of a two-digit year, padded with a zero so that 5 becomes "01/06/05", and
    // returns the full year chosen for it.
    const auto parsedYear = [](int lastTwoDigits) {
        double value = 0;
        const QString text = QString("01/06/%1").arg(lastTwoDigits, 2, 10, QChar(u'0'));
        EXPECT_TRUE(tryStrToDate(text, value)) << text.toStdString();
        int year = 0;
        int month = 0;
        int day = 0;
        decodeDate(value, year, month, day);
        return year;
    };
    const int now = currentYear();
    struct Case { int window; int year; };
    // Each window's first year and the year just before it, which lands at the far end.
    for (const Case& c : std::vector<Case>{{50, now - 50}, {20, now - 20}, {1, now - 1}, {99, now - 99}}) {
        SCOPED_TRACE(testing::Message() << "window " << c.window);
        formatSettings().twoDigitYearCenturyWindow = c.window;
        // The window is the hundred years that start at the current year minus the setting. If the
        // current year were 2024 and the window 50, it would run from 1974 to 2073: 74 gives 1974,
        // 73 gives 2073 (1974 + 99), and 24 gives 2024.
        EXPECT_EQ(parsedYear(c.year % 100), c.year);
        EXPECT_EQ(parsedYear((c.year - 1) % 100), c.year + 99);
        EXPECT_EQ(parsedYear((c.year + 50) % 100), c.year + 50);
    }
    // No window: the current century, earlier years of it included.
    formatSettings().twoDigitYearCenturyWindow = 0;
    // Drops the last two digits, so 2024 would give 2000; without a window 99 then means 2099,
    // even though 1999 is nearer.
    const int century = now - now % 100;
    EXPECT_EQ(parsedYear(0), century);
    EXPECT_EQ(parsedYear(99), century + 99);
    EXPECT_EQ(parsedYear(now % 100), now);
    // Three and four digits are the year as written.
    formatSettings().twoDigitYearCenturyWindow = 50;
    double value = 0;
    ASSERT_TRUE(tryStrToDate("01/06/0024", value));
    EXPECT_EQ(value, encodeDate(24, 6, 1));
    ASSERT_TRUE(tryStrToDate("01/06/124", value));
    EXPECT_EQ(value, encodeDate(124, 6, 1));
}

TEST_F(Format, DateTimesAreADateAndATimeAfterABlank)
{
    const double leapDay = encodeDate(2024, 2, 29);
    const double fiveAfterOne = encodeTime(13, 5, 0, 0);
    // A time alone falls on day 0, so "13:05" is just its fraction. With a marker the hour must
    // suit a 12-hour clock: 0:05 pm and 13:05 pm are refused, and 12:30 a.m. is half past
    // midnight. The 1899 row needs the sign rule for negative days, giving -1.25 and not -0.75.
    expectParses({
        {"29/02/2024", true, leapDay},
        {"29/02/2024 13:05", true, leapDay + fiveAfterOne},
        {"29/02/2024   13:05:09", true, leapDay + encodeTime(13, 5, 9, 0)},
        {"29/02/2024 13:05:09.007", true, sampleDateTime()},
        {"29/02/2024 1:05 p.m.", true, leapDay + fiveAfterOne},
        {"29/02/2024 1:05 PM", true, leapDay + fiveAfterOne},
        {"29/02/2024 1:05pm", true, leapDay + fiveAfterOne},
        {"29/02/2024 12:30 a.m.", true, leapDay + encodeTime(0, 30, 0, 0)},
        {"29/02/2024 12:30 p", true, leapDay + encodeTime(12, 30, 0, 0)},
        {"29/12/1899 06:00", true, -1.25},
        {"13:05", true, fiveAfterOne},
        {"29/02/202413:05", false},
        {"29/02/2024 25:00", false},
        {"29/02/2024 13:60", false},
        {"29/02/2024 13 :05", false},
        {"29/02/2024 13:05 x", false},
        {"29/02/2024 0:05 pm", false},
        {"29/02/2024 13:05 pm", false},
        {"29/02/2024 ", true, leapDay},
        {"hoy", false},
        {"", false},
    }, tryStrToDateTime);
}

TEST_F(Format, TimesAlone)
{
    // A single number is the hour, with at most two digits, so "123" and "007:30" are refused. A
    // separator must be followed by a number, which rules out "7:" and "7:30:".
    expectParses({
        {"7", true, encodeTime(7, 0, 0, 0)},
        {"07:30", true, encodeTime(7, 30, 0, 0)},
        {"23:59:59.999", true, encodeTime(23, 59, 59, 999)},
        {"12 a.m.", true, 0},
        {"12 p.m.", true, 0.5},
        {"24:00", false},
        {"7:", false},
        {"123", false},
        {"007:30", false},
        {"7:30:", false},
        {"", false},
    }, tryStrToTime);
}

TEST_F(Format, UnreadableTextRaisesAConvertErrorNamingIt)
{
    struct Case { double (*convert)(const QString&); const char* text; const char* message; };
    const std::vector<Case> cases = {
        {strToDate, "30/02/2024", "'30/02/2024' no es una fecha válida"},
        {strToDateTime, "x", "'x' no es una fecha y hora válida"},
        {strToTime, "25:00", "'25:00' no es una hora válida"},
        {strToFloat, "1.5", "'1.5' no es un valor de punto flotante válido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            c.convert(QString::fromUtf8(c.text));
            // Without this line a function that returned normally would pass. An exception of
            // another type is not caught below and fails the test too.
            ADD_FAILURE() << "nothing raised";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(strToDate("29/02/2024"), 45351);
}

// ---------------------------------------------------------------------------------------
// Numbers

TEST_F(Format, IntegersAreDecimalOrHexadecimal)
{
    struct Case { const char* text; int value; };
    // Hexadecimal text is read as a 32-bit pattern, so $80000000 is the smallest integer and
    // $FFFFFFFF is -1. Decimal text is read as a value, so 2147483648, the same number as
    // $80000000, is refused in the next test.
    const std::vector<Case> cases = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+42", 42},
        {" 42", 42},
        {"007", 7},
        {"2147483647", std::numeric_limits<int>::max()},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"$FF", 255},
        {"$ff", 255},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-$10", -16},
        {"$7FFFFFFF", std::numeric_limits<int>::max()},
        {"$80000000", std::numeric_limits<int>::min()},
        {"$FFFFFFFF", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int result = 0;
        EXPECT_TRUE(tryStrToInt(QString::fromUtf8(c.text), result));
        EXPECT_EQ(result, c.value);
        EXPECT_EQ(strToInt(QString::fromUtf8(c.text)), c.value);
    }
}

TEST_F(Format, AnythingElseIsNotAnInteger)
{
    // The last text is 12 in Arabic-Indic digits: Unicode counts them as digits, but only 0 to 9
    // are accepted. $100000000 needs 33 bits, and the decimal limits are each exceeded by one.
    for (const char* text : {"", " ", "abc", "12a", "a12", "1,5", "1.5", "1e3", "--1", "+-1",
                             "-", "+", "$", "0x", "$G", "0x1G", "1 2", "2147483648",
                             "-2147483649", "$100000000", "99999999999999999999", "١٢"}) {
        SCOPED_TRACE(text);
        const QString input = QString::fromUtf8(text);
        int result = 77;
        EXPECT_FALSE(tryStrToInt(input, result));
        try {
            strToInt(input);
            ADD_FAILURE() << "nothing raised";
        } catch (const EConvertError& error) {
            // The message quotes the input exactly as given, so even the empty text and the single
            // blank appear between the quotes.
            EXPECT_EQ(error.message(), QString::fromUtf8("'%1' no es un valor entero válido").arg(input));
            EXPECT_EQ(error.className(), "EConvertError");
        }
    }
}

TEST_F(Format, SixtyFourBitIntegersUseTheWholeRange)
{
    struct Case { const char* text; bool valid; qint64 value; };
    // The same rules with 64 bits: sixteen F digits are -1, and a 1 followed by sixteen zeros
    // needs a 65th bit and is refused. 4294967296 is 2 to the 32nd, which would be lost if the
    // value passed through an int.
    const std::vector<Case> cases = {
        {"9223372036854775807", true, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", true, std::numeric_limits<qint64>::min()},
        {"$FFFFFFFFFFFFFFFF", true, -1},
        {"4294967296", true, 4294967296LL},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"$10000000000000000", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qint64 result = 0;
        EXPECT_EQ(tryStrToInt64(QString::fromUtf8(c.text), result), c.valid);
        if (c.valid) {
            EXPECT_EQ(result, c.value);
        } else {
            EXPECT_THROW(strToInt64(QString::fromUtf8(c.text)), EConvertError);
        }
    }
}

TEST_F(Format, FloatsUseTheDecimalSeparatorOfTheSettings)
{
    struct Case { const char* text; bool valid; double value; };
    // The default thousand separator is a point, yet "1.5" is refused and not read as 15: grouping
    // is not accepted in input. Digits may be missing on one side of the comma but not on both,
    // and an exponent needs its own digits.
    const std::vector<Case> cases = {
        {"1,5", true, 1.5},
        {"-1,5", true, -1.5},
        {",5", true, 0.5},
        {"2,", true, 2},
        {" 12 ", true, 12},
        {"1,5e3", true, 1500},
        {"1,5E-1", true, 0.15},
        {"1.5", false, 0},
        {"1,5e", false, 0},
        {",", false, 0},
        {"e3", false, 0},
        {"1,5,0", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double result = 0;
        EXPECT_EQ(tryStrToFloat(QString::fromUtf8(c.text), result), c.valid);
        if (c.valid) {
            EXPECT_DOUBLE_EQ(result, c.value);
        }
    }
    // The new separator replaces the comma and is not accepted beside it, so "1,5" now fails.
    formatSettings().decimalSeparator = u'.';
    EXPECT_DOUBLE_EQ(strToFloat("1.5"), 1.5);
    EXPECT_THROW(strToFloat("1,5"), EConvertError);
}
