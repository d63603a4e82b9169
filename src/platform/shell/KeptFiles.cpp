#include "platform/shell/KeptFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform::shell {

QString keptFilesFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents folder of the desktop's, the Spanish name a Spanish desktop gives it.
    if (documents.isEmpty() || !QFileInfo(documents).isDir())
        documents = QDir::home().filePath(QStringLiteral("Documentos"));
    return QDir(documents).filePath(QStringLiteral("VarseL"));
}

QString freeKeptFileName(const QString& folder, const QString& baseName, const QString& extension,
                         const QDateTime& when)
{
    QString base = baseName.trimmed();
    // A report name may hold a slash; the file's name must not make a folder of it.
    for (QChar& each : base) {
        if (each == u'/' || each == u'\\' || each == u'\0' || each.category() == QChar::Other_Control)
            each = u'-';
    }
    if (base.isEmpty() || base.startsWith(u'.'))
        base.prepend(QStringLiteral("Libro"));
    const QString stem = base + u' ' + when.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QDir place(folder);
    QString name = stem + u'.' + extension;
    for (int copy = 2; QFileInfo::exists(place.filePath(name)); ++copy)
        name = QStringLiteral("%1 (%2).%3").arg(stem).arg(copy).arg(extension);
    return place.filePath(name);
}

} // namespace platform::shell
