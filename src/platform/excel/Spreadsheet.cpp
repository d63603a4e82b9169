/*
 * Hands a workbook's path, as a file URL, to the desktop's opener.
 */
#include "platform/excel/Spreadsheet.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform::excel {

bool showWorkbook(const QString& fileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

} // namespace platform::excel
