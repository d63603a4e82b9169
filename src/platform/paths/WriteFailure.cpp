#include "platform/paths/WriteFailure.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace platform {

namespace {

// Less than this is no room for a report: a page of a PDF or a sheet takes more.
constexpr qint64 kUsefulBytes = 256 * 1024;

} // namespace

bool folderIsFull(const QString& folder)
{
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.bytesAvailable() < kUsefulBytes;
}

QString whyNotWritten(const QString& fileName)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(fileName).absolutePath());
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReadOnly())
        return QStringLiteral("la carpeta %1 es de solo lectura").arg(folder);
    if (folderIsFull(folder))
        return QStringLiteral("no queda espacio en el disco de la carpeta %1").arg(folder);
    return QStringLiteral("falló la escritura en la carpeta %1").arg(folder);
}

} // namespace platform
