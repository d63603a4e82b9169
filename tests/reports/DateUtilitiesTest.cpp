/*
 * Checks SumaAFecha, startOfMonth, endOfMonth and clampToMonthEnd against fixed calendar cases.
 * Dates travel as doubles, whole days plus a fraction for the time of day; date() builds them and
 * text() turns them back into a year-month-day string for comparison. Because text() hides the
 * time of day, the tests that care about it compare the doubles themselves.
 */
#include "reports/DateUtilities.h"

#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

double date(int year, int month, int day)
{
    return platform::encodeDate(year, month, day);
}

QString text(double value)
{
    int year = 0, month = 0, day = 0;
    platform::decodeDate(value, year, month, day);
    return QString::asprintf("%04d-%02d-%02d", year, month, day);
}

} // namespace

TEST(SumaAFecha, AddsInEveryUnitAndKeepsTheDayInsideTheTargetMonth)
{
    struct Case {
        const char* name;
        qint16 amount;
        char16_t unit;
        double from;
        bool nextDay;
        const char* expected;
    };
    // A day past the end of the target month moves back to its last day, so 31 January plus one
    // month gives 28 or 29 February. The last case fixes the order of the steps: 30 January plus
    // the next day is 31 January, then a month gives 29 February, while the month first would end
    // on 1 March.
    const std::vector<Case> cases = {
        {"month after 31 January", 1, u'M', date(2023, 1, 31), false, "2023-02-28"},
        {"month after 31 January, leap year", 1, u'm', date(2024, 1, 31), false, "2024-02-29"},
        {"month after 31 March", 1, u'M', date(2024, 3, 31), false, "2024-04-30"},
        {"month before 31 March, leap year", -1, u'M', date(2024, 3, 31), false, "2024-02-29"},
        {"month before 31 March", -1, u'M', date(2023, 3, 31), false, "2023-02-28"},
        {"two months before January", -2, u'M', date(2024, 1, 15), false, "2023-11-15"},
        {"twelve months before January", -12, u'M', date(2024, 1, 15), false, "2023-01-15"},
        {"into next year's January", 11, u'M', date(2023, 2, 10), false, "2024-01-10"},
        {"year after 29 February", 1, u'A', date(2024, 2, 29), false, "2025-02-28"},
        {"year as Y, lower case", 4, u'y', date(2024, 2, 29), false, "2028-02-29"},
        {"days", 10, u'd', date(2024, 2, 25), false, "2024-03-06"},
        {"negative days", -1, u'D', date(2024, 3, 1), false, "2024-02-29"},
        {"weeks, lower case", 2, u's', date(2024, 1, 1), false, "2024-01-15"},
        {"next day first", 1, u'D', date(2024, 1, 31), true, "2024-02-02"},
        {"next day before the month step", 1, u'M', date(2024, 1, 30), true, "2024-02-29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(SumaAFecha(c.amount, QChar(c.unit), c.from, c.nextDay)), QString(c.expected))
            << c.name;
    }
}

TEST(SumaAFecha, YearAndMonthStepsDropTheTimeOfDayWhileDayAndWeekStepsKeepIt)
{
    // A quarter of a day is 06:00 and is exact in binary, so the doubles can be compared for
    // equality. A step of zero months still drops it.
    const double morning = date(2024, 5, 10) + 0.25;
    EXPECT_EQ(SumaAFecha(0, u'M', morning, false), date(2024, 5, 10));
    EXPECT_EQ(SumaAFecha(1, u'A', morning, false), date(2025, 5, 10));
    EXPECT_EQ(SumaAFecha(1, u'D', morning, false), date(2024, 5, 11) + 0.25);
    EXPECT_EQ(SumaAFecha(1, u'S', morning, false), date(2024, 5, 17) + 0.25);
}

TEST(SumaAFecha, AnUnknownUnitIsRefusedWithTheSuiteMessage)
{
    for (const char16_t unit : {u'X', u'h', u'\u00f1', u' '}) {
        SCOPED_TRACE(QString(QChar(unit)).toStdString());
        try {
            SumaAFecha(1, QChar(unit), date(2024, 1, 1), false);
            // Reached only when nothing was thrown; without it an accepted unit would pass
            // unnoticed.
            ADD_FAILURE() << "unit accepted: " << QString(QChar(unit)).toStdString();
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8("Unidad de Tiempo inválida para la función SumaAFecha"));
        }
    }
}

TEST(MonthBounds, StartAndEndOfTheMonthFollowTheGregorianLeapYears)
{
    struct Case {
        double day;
        const char* start;
        const char* end;
    };
    // 2100 is divisible by 100 but not by 400, so its February has 28 days, while 2000 has 29. The
    // added 0.9 checks that a late hour on 31 December doesn't round into January.
    const std::vector<Case> cases = {
        {date(2100, 2, 10), "2100-02-01", "2100-02-28"},
        {date(2000, 2, 10), "2000-02-01", "2000-02-29"},
        {date(2024, 12, 31) + 0.9, "2024-12-01", "2024-12-31"},
        {date(2023, 4, 1), "2023-04-01", "2023-04-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(text(startOfMonth(c.day)), QString(c.start));
        EXPECT_EQ(text(endOfMonth(c.day)), QString(c.end));
        EXPECT_EQ(endOfMonth(c.day), static_cast<double>(static_cast<long long>(endOfMonth(c.day))))
            << "the end of the month carries no time of day";
    }
}

TEST(MonthEndClamp, NormalisesTheMonthAndLeavesImpossibleDaysToTheDateBuilder)
{
    // Month 0 is the December before, so -11 is January of the previous year, and 14 is February
    // of the next.
    EXPECT_EQ(text(clampToMonthEnd(2024, 0, 31)), QString("2023-12-31"));
    EXPECT_EQ(text(clampToMonthEnd(2024, 13, 31)), QString("2025-01-31"));
    EXPECT_EQ(text(clampToMonthEnd(2024, -11, 30)), QString("2023-01-30"));
    EXPECT_EQ(text(clampToMonthEnd(2023, 14, 30)), QString("2024-02-29"));
    EXPECT_EQ(text(clampToMonthEnd(2024, 9, 31)), QString("2024-09-30"));
    EXPECT_THROW(clampToMonthEnd(2024, 5, 0), platform::EConvertError);
    // Day 31 is clamped in a shorter month, as in September above, but 32 fits no month and is
    // refused, not clamped.
    EXPECT_THROW(clampToMonthEnd(2024, 5, 32), platform::EConvertError);
    // A year sum past any date is the builder's error, not a wrapped 16-bit year.
    EXPECT_THROW(SumaAFecha(32767, u'A', date(9999, 1, 1), false), platform::EConvertError);
}
