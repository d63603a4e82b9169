#pragma once
// Numbers shown through a field's display or edit format, with the toolkit's format
// characters: 0 (a digit, always shown), # (a digit when there is one), . (the decimal
// separator of the settings), , (thousand separators in the integer part), E+ E- e+ e-
// (scientific notation), text in single or double quotes copied as it is, and up to
// three sections separated by ; for positive, negative and zero values.

#include <QString>

namespace platform {

// An empty format gives the shortest text that reads back as the same value.
QString formatFloat(const QString& format, double value);

} // namespace platform
