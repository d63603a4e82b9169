#include "platform/paths/SuitePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>
#include <link.h>

#include <optional>

namespace platform {
namespace {

bool isAsciiLetter(QChar character)
{
    return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z');
}

QString withForwardSlashes(const QString& path)
{
    return QString(path).replace(u'\\', u'/');
}

// The components below "c:\Varsel", or nothing when the path is not under it. A drive
// letter without a separator ("c:varsel") is relative to that drive's current folder on
// Windows, so it is not the suite root.
std::optional<QStringList> componentsBelowSuiteRoot(const QString& path)
{
    const QString slashed = withForwardSlashes(path);
    if (slashed.size() < 3 || !isAsciiLetter(slashed[0]) || slashed[1] != u':' || slashed[2] != u'/')
        return std::nullopt;
    QStringList components = slashed.mid(3).split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty() || components.first().compare(u"varsel", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    components.removeFirst();
    return components;
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The name under which `name` exists in `folder`, or an empty text. Probing the exact
// spelling first spares listing the folder in the common case and lets it win when
// entries differing only in case exist side by side.
QString existingSpelling(const QString& folder, const QString& name)
{
    if (QFileInfo::exists(joined(folder, name)))
        return name;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

QString absoluteCleanPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString suiteRoot()
{
    QString root = qEnvironmentVariable("VARSEL_ROOT");
    if (root.isEmpty())
        root = QDir::homePath() + QStringLiteral("/.local/share/varsel");
    return absoluteCleanPath(root);
}

bool isSuitePath(const QString& path)
{
    return componentsBelowSuiteRoot(path).has_value();
}

QString resolveSuitePath(const QString& path)
{
    const std::optional<QStringList> components = componentsBelowSuiteRoot(path);
    if (!components)
        return withForwardSlashes(path);

    QString resolved = suiteRoot();
    bool stillOnDisk = true;
    for (const QString& component : *components) {
        if (stillOnDisk) {
            const QString spelling = existingSpelling(resolved, component);
            stillOnDisk = !spelling.isEmpty();
            resolved = joined(resolved, stillOnDisk ? spelling : component);
        } else {
            resolved = joined(resolved, component);
        }
    }
    return resolved;
}

QString suiteLibraryPath()
{
    const QString configured = qEnvironmentVariable("VARSEL_LIB_PATH");
    if (!configured.isEmpty())
        return absoluteCleanPath(configured);

    // The link map, unlike dli_fname, tells the main program apart (its name is empty):
    // dli_fname would then be argv[0], which need not even contain a folder.
    Dl_info info{};
    link_map* object = nullptr;
    const bool found = dladdr1(reinterpret_cast<void*>(&suiteLibraryPath), &info,
                               reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) != 0;
    if (!found || object == nullptr || object->l_name == nullptr || object->l_name[0] == '\0')
        return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return QFileInfo(QFile::decodeName(object->l_name)).absolutePath();
}

bool makeSuiteFolder(const QString& suitePath)
{
    return QDir().mkpath(resolveSuitePath(suitePath));
}

} // namespace platform
