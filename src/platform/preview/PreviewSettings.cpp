/*
 * Reads and writes the preview's zoom and last folder as texts under one registry key. The readers
 * fall back when a value cannot be used, and the writers create the key first.
 */
#include "platform/preview/PreviewSettings.h"

#include "platform/registry/Registry.h"

#include <QFileInfo>

namespace platform::report {

namespace {

const QString kKey = QStringLiteral("\\Software\\VarseL\\Vista Previa");

} // namespace

double rememberedZoom(double fallback)
{
    bool read = false;
    // A text that is no number, an empty one included, leaves read false and gives the fallback.
    const double zoom = Registry().readString(kKey, QStringLiteral("Zoom")).toDouble(&read);
    return read ? zoom : fallback;
}

void rememberZoom(double zoom)
{
    Registry registry;
    registry.createKey(kKey);
    registry.writeString(kKey, QStringLiteral("Zoom"), QString::number(zoom));
}

QString rememberedFolder()
{
    const QString folder = Registry().readString(kKey, QStringLiteral("Carpeta"));
    // A folder that has since been removed counts as none.
    return QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolderOf(const QString& fileName)
{
    Registry registry;
    registry.createKey(kKey);
    registry.writeString(kKey, QStringLiteral("Carpeta"), QFileInfo(fileName).absolutePath());
}

} // namespace platform::report
