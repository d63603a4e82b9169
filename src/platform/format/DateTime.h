#pragma once
// Date-times as the module stores them: a double counting days since 1899-12-30, the
// fraction being the time of day. Before 1899-12-30 the value is negative and its
// fraction, taken as a positive amount, is still the time of day: -1.25 is
// 1899-12-29 06:00.

#include <QDate>
#include <QDateTime>

namespace platform {

bool isLeapYear(int year);
// 0 for a month outside 1..12.
int daysInMonth(int year, int month);

bool tryEncodeDate(int year, int month, int day, double& result);
double encodeDate(int year, int month, int day);
bool tryEncodeTime(int hour, int minute, int second, int millisecond, double& result);
double encodeTime(int hour, int minute, int second, int millisecond);
// Adds a time of day to a date the way the negative values need it; plain addition
// would move a date before 1899-12-30 backwards in time.
double combineDateTime(double date, double time);

// Both round the value to the nearest millisecond first, so that they agree with each
// other: a value a hair before midnight decodes as 00:00 of the next day. A value
// outside the years 1..9999 decodes as year, month and day 0.
void decodeDate(double value, int& year, int& month, int& day);
void decodeTime(double value, int& hour, int& minute, int& second, int& millisecond);

double dateOf(double value);
// Always zero or positive, also for dates before 1899-12-30.
double timeOf(double value);
// 1 = Sunday .. 7 = Saturday; 0 outside the years 1..9999.
int dayOfWeek(double value);
double now();
double today();

// Local time. An invalid QDate or QDateTime (a null field), or one outside the years
// 1..9999, converts to 0.0, the value the module reads for "no date"; the other way, a
// value outside those years converts to an invalid QDate or QDateTime.
double fromQDateTime(const QDateTime& dateTime);
QDateTime toQDateTime(double value);
double fromQDate(const QDate& date);
QDate toQDate(double value);

} // namespace platform
