#include "platform/library/SuiteLibrary.h"

#include "platform/paths/SuitePaths.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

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
    : fileName_(suiteLibraryFile(windowsName))
{
}

SuiteLibrary::~SuiteLibrary()
{
    release();
}

// dlopen rather than QLibrary: QLibrary objects for one file share a single load, and
// the first of them to unload takes the library away from all the others.
bool SuiteLibrary::load()
{
    if (handle_)
        return true;
    handle_ = dlopen(QFile::encodeName(fileName_).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        errorString_ = QString::fromLocal8Bit(dlerror());
    return handle_ != nullptr;
}

QFunctionPointer SuiteLibrary::symbol(const char* name)
{
    if (!handle_)
        return nullptr;
    return reinterpret_cast<QFunctionPointer>(dlsym(handle_, name));
}

void SuiteLibrary::release()
{
    if (!handle_)
        return;
    dlclose(handle_);
    handle_ = nullptr;
}

} // namespace platform
