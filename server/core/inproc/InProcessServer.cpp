// The report application server as a library the module loads into its own process: the
// class registry names it for the server class, and the module's connection creates
// one session object per connection through this factory.

#include "embedded/SqliteBackend.h"
#include "platform/com/ClassRegistry.h"
#include "platform/errors/errors.h"
#include "session/ServerSession.h"

#include <QHash>
#include <QMutex>

#include <memory>

namespace {

// One backend per database for the life of the library: sessions share its connections.
std::shared_ptr<server::Backend> sharedBackend(const QString& setting)
{
    static QMutex mutex;
    static QHash<QString, std::weak_ptr<server::Backend>> backends;
    QMutexLocker lock(&mutex);
    std::shared_ptr<server::Backend> backend = backends.value(setting).lock();
    if (!backend) {
        backend = server::openBackend(setting);
        backends.insert(setting, backend);
    }
    return backend;
}

} // namespace

extern "C" __attribute__((visibility("default"))) platform::AppServer*
VarselCreateAppServer(const QString& classId, const QString& settings, QString* error)
{
    Q_UNUSED(classId);
    try {
        return new server::ServerSession(sharedBackend(settings));
    } catch (const platform::Exception& failure) {
        *error = failure.message();
    } catch (const std::exception& failure) {
        *error = QString::fromUtf8(failure.what());
    }
    return nullptr;
}

// The factory's type is the one the module calls it through.
static_assert(std::is_same_v<decltype(&VarselCreateAppServer), platform::ServerFactory>);
