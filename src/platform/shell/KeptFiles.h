#pragma once
// Where files that the user is shown are kept. A program the desktop hands a file to
// cannot tell us whether the user saw it, so such a file is first written where the user
// finds it again, in a folder of their documents, and stays there.

#include <QDateTime>
#include <QString>

namespace platform::shell {

// "<documents>/VarseL": the desktop's documents folder (XDG_DOCUMENTS_DIR) when it
// exists, else "~/Documentos". Not made here.
QString keptFilesFolder();

// A name in folder no file has yet: "<baseName> <yyyy-MM-dd HH.mm.ss>.<extension>", then
// " (2)", " (3)"… before the extension while that is taken. Characters a file name
// cannot hold become "-", and blanks around the base name are dropped.
QString freeKeptFileName(const QString& folder, const QString& baseName, const QString& extension,
                         const QDateTime& when);

} // namespace platform::shell
