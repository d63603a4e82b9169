#include "platform/shell/HandOverFolder.h"

#include "platform/errors/errors.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::shell {

namespace {

QString lockFileOf(const QString& subfolder)
{
    return subfolder + QStringLiteral(".lock");
}

// An open lock file held exclusively, or -1 when another holder has it. Not inherited by
// the programs this process starts: an opener must not keep a subfolder alive.
int holdLock(const QString& fileName)
{
    const int descriptor = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// The shared folder, made when missing; a folder that someone else owns, that others may
// enter or that is a link is refused, since the files put there are the user's own.
void ensurePrivateRoot(const QString& root)
{
    const QByteArray name = QFile::encodeName(root);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        throw EInOutError(QStringLiteral("No se pudo crear la carpeta %1.").arg(root));
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()
        || (status.st_mode & 077) != 0)
        throw EInOutError(QStringLiteral("La carpeta %1 no es privada del usuario.").arg(root));
}

void removeAbandonedSubfolders(const QString& root)
{
    for (const QFileInfo& subfolder : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString path = subfolder.absoluteFilePath();
        const int lock = holdLock(lockFileOf(path));
        if (lock < 0)
            continue;
        QDir(path).removeRecursively();
        QFile::remove(lockFileOf(path));
        ::close(lock);
    }
}

} // namespace

HandOverFolder::HandOverFolder(const QString& baseName)
    : root_(QDir::temp().filePath(baseName + u'-' + QString::number(::geteuid())))
{
    // Only a folder of the user's is cleaned; anything else is refused when it is used.
    struct stat status {};
    if (::lstat(QFile::encodeName(root_).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::geteuid())
        removeAbandonedSubfolders(root_);
}

HandOverFolder::~HandOverFolder()
{
    if (lock_ >= 0)
        ::close(lock_);
}

QString HandOverFolder::path()
{
    if (!path_.isEmpty())
        return path_;
    ensurePrivateRoot(root_);
    // The lock comes before the subfolder, so that a cleaning holder never finds the
    // subfolder without it.
    const QString subfolder = QDir(root_).filePath(QUuid::createUuid().toString(QUuid::Id128));
    const int lock = holdLock(lockFileOf(subfolder));
    if (lock < 0 || ::mkdir(QFile::encodeName(subfolder).constData(), 0700) != 0) {
        if (lock >= 0)
            ::close(lock);
        throw EInOutError(QStringLiteral("No se pudo crear la carpeta %1.").arg(subfolder));
    }
    lock_ = lock;
    path_ = subfolder;
    return path_;
}

} // namespace platform::shell
