#pragma once
// Text conversions of dates, times and numbers with the toolkit's rules. Every function
// that takes a format uses the one given, not a format of formatSettings(); from the
// settings it reads only separators, names and the formats that letters like "ddddd"
// or "t" stand for.

#include <QString>

#include <QtGlobal>

namespace platform {

// Format letters, in either case: c, d dd ddd dddd ddddd dddddd, m mm mmm mmmm (m and
// mm are minutes right after h or hh), y yy yyy yyyy, h hh, n nn, s ss, z zzz, t tt,
// am/pm and a/p (as written, and the hour becomes 12-hour), ampm, / and :. Text in
// single or double quotes is copied as it is, and so is any other character. An empty
// format means "c".
QString formatDateTime(const QString& format, double value);
QString dateToStr(double value);
QString timeToStr(double value);
QString dateTimeToStr(double value);

// Dates are numbers separated by the date separator, in the day, month and year order
// of the short date format; two numbers are a day and month of the current year.
bool tryStrToDate(const QString& text, double& result);
double strToDate(const QString& text);
// A date, a time, or a date and a time after a blank.
bool tryStrToDateTime(const QString& text, double& result);
double strToDateTime(const QString& text);
// h[:n[:s[.zzz]]] and optionally am/pm, a/p or the settings' am and pm strings.
bool tryStrToTime(const QString& text, double& result);
double strToTime(const QString& text);

// Decimal, or hexadecimal after "$" or "0x"; hexadecimal digits give the bit pattern,
// so "$FFFFFFFF" is -1.
bool tryStrToInt(const QString& text, int& result);
int strToInt(const QString& text);
bool tryStrToInt64(const QString& text, qint64& result);
qint64 strToInt64(const QString& text);
bool tryStrToFloat(const QString& text, double& result);
double strToFloat(const QString& text);

} // namespace platform
