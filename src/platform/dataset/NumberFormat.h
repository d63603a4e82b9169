#pragma once
// Numbers shown through a field's display or edit format, with the toolkit's format
// characters: 0 (a digit, always shown), # (a digit when there is one), . (the decimal
// separator of the settings), , (thousand separators in the integer part), E+ E- e+ e-
// (scientific notation), text in single or double quotes copied as it is, and up to
// three sections separated by ; for positive, negative and zero values.

#include <QChar>
#include <QString>

#include <vector>

namespace platform {

// One section of a number format as the formatter reads it: the literal text before and
// after the number, and how the number's digits are shown. Other writers of numbers
// (workbooks) translate formats from it.
struct NumberFormatSection {
    QString prefix;
    QString suffix;
    int integerZeros = 0;  // integer digits always shown
    int decimalZeros = 0;  // decimals always shown
    int decimalDigits = 0; // decimals shown at most
    bool thousands = false;
    bool scientific = false;
    bool exponentAlwaysSigned = false;
    QChar exponentLetter = u'E';
    int exponentDigits = 0;
};

// The sections of a format, split at the semicolons outside quoted text.
std::vector<QString> numberFormatSections(const QString& format);
NumberFormatSection parseNumberFormatSection(const QString& text);

// An empty format gives the shortest text that reads back as the same value.
QString formatFloat(const QString& format, double value);

} // namespace platform
