#include "reports/DateUtilities.h"

#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"

namespace {

struct YearMonthDay {
    int year;
    int month;
    int day;
};

YearMonthDay split(double date)
{
    YearMonthDay parts{};
    platform::decodeDate(date, parts.year, parts.month, parts.day);
    return parts;
}

// Sums of years or months are done in full integers: a result that a 16-bit value could
// not hold is no valid date either, and the date builder says so instead of a wrapped year.
double buildClamped(int year, int month, int day)
{
    int normalYear = year;
    int normalMonth = month;
    const int step = normalMonth > 0 ? 1 : -1;
    while (normalMonth < 1 || normalMonth > 12) {
        normalYear += step;
        normalMonth -= 12 * step;
    }

    int normalDay = day;
    if (normalMonth == 2 && normalDay >= 29 && normalDay <= 31)
        normalDay = platform::isLeapYear(normalYear) ? 29 : 28;
    else if ((normalMonth == 4 || normalMonth == 6 || normalMonth == 9 || normalMonth == 11)
             && normalDay == 31)
        normalDay = 30;

    // A day that is still impossible (0, 32, ...) is the date builder's error to raise.
    return platform::encodeDate(normalYear, normalMonth, normalDay);
}

} // namespace

double clampToMonthEnd(qint16 year, qint16 month, qint16 day)
{
    return buildClamped(year, month, day);
}

double SumaAFecha(qint16 amount, QChar unit, double date, bool nextDay)
{
    if (nextDay)
        date += 1;

    // Only the letters a..z are upper-cased, as the suite's own routine does: "ñ" or an
    // accented letter never turns into a valid unit by accident.
    const char16_t letter = unit.unicode() >= u'a' && unit.unicode() <= u'z'
                                ? static_cast<char16_t>(unit.unicode() - (u'a' - u'A'))
                                : unit.unicode();
    switch (letter) {
    case u'A':
    case u'Y': {
        const YearMonthDay parts = split(date);
        return buildClamped(parts.year + amount, parts.month, parts.day);
    }
    case u'M': {
        const YearMonthDay parts = split(date);
        return buildClamped(parts.year, parts.month + amount, parts.day);
    }
    case u'D':
        return date + amount;
    case u'S':
        return date + 7 * amount;
    default:
        throw platform::Exception(
            QString::fromUtf8("Unidad de Tiempo inválida para la función SumaAFecha"));
    }
}

double startOfMonth(double date)
{
    const YearMonthDay parts = split(date);
    return platform::encodeDate(parts.year, parts.month, 1);
}

double endOfMonth(double date)
{
    return startOfMonth(SumaAFecha(1, u'm', date, false)) - 1;
}
