#pragma once
// Date arithmetic behind the report form's default period. Dates are the toolkit's
// date-time doubles (days since 1899-12-30, fraction = time of day).

#include <QChar>
#include <QtGlobal>

// Adds `amount` years ("A" or "Y"), months ("M"), days ("D") or weeks ("S") to `date`;
// the unit letter is matched in either case. Year and month steps keep the day but never
// pass the end of the target month, and drop the time of day; day and week steps keep it.
// With `nextDay`, one day is added before anything else.
double SumaAFecha(qint16 amount, QChar unit, double date, bool nextDay);

// The date built from year, month and day after moving an out-of-range month into the
// neighbouring years and pulling day 29..31 back to the last day of a shorter month.
double clampToMonthEnd(qint16 year, qint16 month, qint16 day);

double startOfMonth(double date);
double endOfMonth(double date);
