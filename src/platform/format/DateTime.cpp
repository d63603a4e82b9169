/*
 * Converts between calendar dates, clock times, Qt's date types and a double that counts days from
 * 1899-12-30, using day arithmetic of its own. Encoding checks the fields before computing, and
 * the Qt conversions pass through the same encoders and decoders, so the limit of years 1 to 9999
 * holds for them too. Every reading of a value goes through split(), which rounds to whole
 * milliseconds and carries a full day into the date. The only state kept between calls is the flag
 * that the time zone has been read.
 */
#include "platform/format/DateTime.h"

#include "platform/errors/errors.h"

#include <QTime>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

namespace platform {

namespace {

constexpr qint64 millisecondsPerDay = 24 * 60 * 60 * 1000;

// Proleptic Gregorian calendar on a plain day count (day 0 = 1970-01-01), valid for any
// year, so that the range check stays a comparison of day numbers.
constexpr qint64 daysFromCivil(qint64 year, qint64 month, qint64 day)
{
    // Years run from March here, so a leap day is the last day of its year and shifts no later
    // month; January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: December is
    // 9, giving 275, so 30 December is day 304 of its year.
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    qint64 year;
    qint64 month;
    qint64 day;
};

constexpr CivilDate civilFromDays(qint64 days)
{
    days += 719468;
    // Division truncates towards zero, so a negative count is lowered first to land in the era
    // that contains it.
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: 146096 becomes 145999, year 399, where 146000 would give year 400.
    const qint64 yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const qint64 month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr qint64 epoch = daysFromCivil(1899, 12, 30);
constexpr qint64 firstDay = daysFromCivil(1, 1, 1) - epoch;
constexpr qint64 lastDay = daysFromCivil(9999, 12, 31) - epoch;

// The signed whole day and the time within it; split() keeps the millisecond between 0 and
// 86399999 for finite values.
struct DayAndTime {
    // Kept as a double: a corrupt value may be far beyond any integer type.
    double day;
    qint64 millisecond;
};

DayAndTime split(double value)
{
    // Infinity and NaN would make the conversion to an integer below undefined; passed on as the
    // day, they fail isSupportedDay().
    if (!std::isfinite(value))
        return {value, 0};
    double day = std::trunc(value);
    auto millisecond =
        static_cast<qint64>(std::round(std::fabs(value - day) * millisecondsPerDay));
    // Rounding can reach a full day: 1.9999999999 becomes day 2 at 00:00. Adding one is right for
    // negative values too, as their fraction also runs forward in time.
    if (millisecond >= millisecondsPerDay) {
        millisecond -= millisecondsPerDay;
        day += 1;
    }
    return {day, millisecond};
}

bool isSupportedDay(double day)
{
    return day >= static_cast<double>(firstDay) && day <= static_cast<double>(lastDay);
}

} // namespace

bool isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int daysInMonth(int year, int month)
{
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// On failure result is left as it was. The month is checked before the day, whose limit depends on
// it: 29 February passes for 2000 but not for 1900.
bool tryEncodeDate(int year, int month, int day, double& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > daysInMonth(year, month))
        return false;
    result = static_cast<double>(daysFromCivil(year, month, day) - epoch);
    return true;
}

double encodeDate(int year, int month, int day)
{
    double result = 0;
    if (!tryEncodeDate(year, month, day, result))
        throw EConvertError(QString::fromUtf8("Argumento no válido para codificar una fecha"));
    return result;
}

bool tryEncodeTime(int hour, int minute, int second, int millisecond, double& result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59
        || millisecond < 0 || millisecond > 999)
        return false;
    // 60LL makes the whole sum 64-bit. 06:00 is 21600000 milliseconds, stored as 0.25.
    const qint64 total = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    result = static_cast<double>(total) / millisecondsPerDay;
    return true;
}

double encodeTime(int hour, int minute, int second, int millisecond)
{
    double result = 0;
    if (!tryEncodeTime(hour, minute, second, millisecond, result))
        throw EConvertError(QString::fromUtf8("Argumento no válido para codificar una hora"));
    return result;
}

// Day -2 with 0.75 gives -2.75, which split() reads back as day -2 at 18:00.
double combineDateTime(double date, double time)
{
    return date >= 0 ? date + time : date - time;
}

void decodeDate(double value, int& year, int& month, int& day)
{
    const DayAndTime parts = split(value);
    if (!isSupportedDay(parts.day)) {
        year = month = day = 0;
        return;
    }
    // The cast is defined only because the range check came first.
    const CivilDate civil = civilFromDays(static_cast<qint64>(parts.day) + epoch);
    year = static_cast<int>(civil.year);
    month = static_cast<int>(civil.month);
    day = static_cast<int>(civil.day);
}

void decodeTime(double value, int& hour, int& minute, int& second, int& millisecond)
{
    const qint64 total = split(value).millisecond;
    hour = static_cast<int>(total / 3600000);
    minute = static_cast<int>(total / 60000 % 60);
    second = static_cast<int>(total / 1000 % 60);
    millisecond = static_cast<int>(total % 1000);
}

double dateOf(double value)
{
    return split(value).day;
}

double timeOf(double value)
{
    return static_cast<double>(split(value).millisecond) / millisecondsPerDay;
}

// The remainder of a negative day is negative, and adding 13 lifts it above zero: day -1 gives 12
// % 7 + 1 = 6, a Friday.
int dayOfWeek(double value)
{
    const double day = split(value).day;
    if (!isSupportedDay(day))
        return 0;
    // Day 0, 1899-12-30, was a Saturday.
    return static_cast<int>((static_cast<qint64>(day) % 7 + 13) % 7) + 1;
}

double now()
{
    // The zone is read once per process: Qt's local clock asks the C library to read it
    // again on every call, which cost a server a file check per request. A change of the
    // machine's zone is seen when the program starts again.
    static std::once_flag zoneRead;
    // Must come before localtime_r, which POSIX does not require to read the zone itself.
    std::call_once(zoneRead, [] { tzset(); });
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);
    tm local{};
    if (localtime_r(&clock.tv_sec, &local) == nullptr)
        return 0.0;
    double day = 0.0;
    if (!tryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, day))
        return 0.0;
    // A leap second (tm_sec 60) reads as the last millisecond of its minute.
    const qint64 second = (qint64{local.tm_hour} * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59);
    const qint64 millisecond = local.tm_sec > 59 ? 999 : clock.tv_nsec / 1000000;
    return combineDateTime(day, static_cast<double>(second * 1000 + millisecond) / millisecondsPerDay);
}

double today()
{
    return fromQDate(QDate::currentDate());
}

double fromQDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    // Converted before the date is taken, since the local day can differ: 23:30 UTC is 01:30 of
    // the next day in a zone two hours ahead.
    const QDateTime local = dateTime.toLocalTime();
    const QDate date = local.date();
    double day = 0.0;
    if (!tryEncodeDate(date.year(), date.month(), date.day(), day))
        return 0.0;
    const double time =
        static_cast<double>(local.time().msecsSinceStartOfDay()) / millisecondsPerDay;
    return combineDateTime(day, time);
}

// Date and time both come from split(), so a value that rounds up to midnight gets the next day's
// date together with 00:00.
QDateTime toQDateTime(double value)
{
    const QDate date = toQDate(value);
    if (!date.isValid())
        return {};
    return QDateTime(date,
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(split(value).millisecond)));
}

double fromQDate(const QDate& date)
{
    double result = 0.0;
    if (!date.isValid() || !tryEncodeDate(date.year(), date.month(), date.day(), result))
        return 0.0;
    return result;
}

QDate toQDate(double value)
{
    int year = 0;
    int month = 0;
    int day = 0;
    decodeDate(value, year, month, day);
    // An unsupported value arrives as 0, 0, 0, which QDate holds as an invalid date.
    return QDate(year, month, day);
}

} // namespace platform
