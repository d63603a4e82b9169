#include "platform/library/SuiteLibrary.h"

#include "platform/paths/SuitePaths.h"

#include <QFileInfo>

namespace platform {

QString suiteLibraryFile(const QString& windowsName)
{
    const QString name = QString(windowsName).replace(u'\\', u'/');
    const QFileInfo info(name);
    QString base = info.fileName();
    if (base.endsWith(QStringLiteral(".dll"), Qt::CaseInsensitive))
        base.chop(4);
    const QString file = QStringLiteral("lib") + base + QStringLiteral(".so");
    if (name.contains(u'/'))
        return resolveSuitePath(info.path()) + u'/' + file;
    return suiteLibraryPath() + u'/' + file;
}

SuiteLibrary::SuiteLibrary(const QString& windowsName)
    : library_(suiteLibraryFile(windowsName))
{
}

SuiteLibrary::~SuiteLibrary()
{
    release();
}

bool SuiteLibrary::load()
{
    return library_.load();
}

QFunctionPointer SuiteLibrary::symbol(const char* name)
{
    return library_.isLoaded() ? library_.resolve(name) : nullptr;
}

void SuiteLibrary::release()
{
    if (library_.isLoaded())
        library_.unload();
}

} // namespace platform
