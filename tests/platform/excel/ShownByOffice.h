#pragma once
// What a spreadsheet program shows of a workbook: LibreOffice, without a window, turns the
// first sheet into text as its cells are shown, in the suite's regional settings (comma
// decimals, point thousands). A second reader besides WorkbookReader, which reads the
// file's own parts.

#include <QString>
#include <QStringList>

#include <vector>

namespace test_support {

// The program, "" when LibreOffice is not installed (scripts/install-deps installs it).
QString officeProgram();

// The shown text of every cell, row by row. Empty when the conversion failed.
std::vector<QStringList> shownByOffice(const QString& workbook);

} // namespace test_support
