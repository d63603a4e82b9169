#pragma once
// Number format codes in Excel's notation, translated from the toolkit's patterns, so
// that a workbook cell shows a value the way the module's fields show it.
//
// Excel's codes are locale-independent in the file ("," groups thousands, "." is the
// decimal point; "/" and ":" are the reader's date and time separators), as the
// toolkit's patterns are; literal text is quoted.

#include <QString>

namespace platform::excel {

inline const QString kTextFormat = QStringLiteral("@");
inline const QString kWholeNumberFormat = QStringLiteral("0");

// A number pattern (0 # . , E+ E- quoted text, up to three sections for positive,
// negative and zero values). An empty pattern gives an empty code: Excel's General.
QString numberFormatCode(const QString& toolkitPattern);

// Excel shows the decimal point of a code even where none of its decimals are shown
// ("#,##0.##" shows twelve as "12."); the toolkit then leaves the point out. For such a
// pattern (decimals that are all optional), the code of the values that show no decimals:
// the same without them. Empty for a pattern that needs no second code.
QString wholeValueFormatCode(const QString& toolkitPattern);
// Whether the pattern shows the value without decimals though it has optional ones, so
// that the value's cell takes wholeValueFormatCode.
bool showsNoDecimals(const QString& toolkitPattern, double value);

// A date and time pattern with the toolkit's letters (c, d..dddddd, m..mmmm, y, h, n, s,
// z, t, tt, am/pm, a/p, ampm, / and :). The letters that stand for the settings'
// formats are expanded from formatSettings(). Excel has no minutes letter of its own:
// its "m" means minutes only right after an hour or right before seconds, so toolkit
// minutes elsewhere read as months there. An empty pattern means "c", as for the toolkit.
QString dateTimeFormatCode(const QString& toolkitPattern);

} // namespace platform::excel
