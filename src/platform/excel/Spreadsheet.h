#pragma once
// The desktop's spreadsheet program, which stands where Excel was started through
// automation: it is handed a written workbook to show.

#include <QString>

namespace platform::excel {

// Opens the workbook with the desktop's default program for it. False when the desktop
// has no such program or could not start it; the caller then offers its own way out.
bool showWorkbook(const QString& fileName);

} // namespace platform::excel
