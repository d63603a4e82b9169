#include "platform/registry/Registry.h"

#include "platform/paths/SuitePaths.h"
#include "platform/sysinfo/SystemInfo.h"

#include <QRegularExpression>

namespace platform {

namespace {

// A registry value is never written with an empty name here; this marks a key that
// exists without values, as an empty section would not survive every editor.
const QString kKeyMarker = QStringLiteral("@");

} // namespace

Registry::Registry()
    : file_(currentUserFile())
{
}

Registry::Registry(QString filePath)
    : file_(std::move(filePath))
{
}

QString Registry::currentUserFile()
{
    QString user = logonUserName();
    // A logon name cannot carry a folder into the path.
    user.replace(QRegularExpression(QStringLiteral("[/\\\\:]")), QStringLiteral("_"));
    if (user.isEmpty() || user == QStringLiteral(".") || user == QStringLiteral(".."))
        user = QStringLiteral("usuario");
    return suiteRoot() + QStringLiteral("/Registro/") + user + QStringLiteral(".ini");
}

QString Registry::normalized(const QString& keyPath)
{
    QStringList parts = keyPath.split(QRegularExpression(QStringLiteral("[\\\\/]+")), Qt::SkipEmptyParts);
    return parts.join(u'\\');
}

bool Registry::keyExists(const QString& keyPath) const
{
    return file_.sectionExists(normalized(keyPath));
}

bool Registry::createKey(const QString& keyPath)
{
    const QString key = normalized(keyPath);
    if (file_.sectionExists(key))
        return true;
    return file_.writeString(key, kKeyMarker, QString());
}

bool Registry::deleteKey(const QString& keyPath)
{
    return file_.eraseSection(normalized(keyPath));
}

bool Registry::valueExists(const QString& keyPath, const QString& name) const
{
    return file_.valueExists(normalized(keyPath), name);
}

QString Registry::readString(const QString& keyPath, const QString& name) const
{
    return file_.readString(normalized(keyPath), name, QString());
}

bool Registry::writeString(const QString& keyPath, const QString& name, const QString& value)
{
    return file_.writeString(normalized(keyPath), name, value);
}

} // namespace platform
