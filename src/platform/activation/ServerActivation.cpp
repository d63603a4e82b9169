#include "platform/activation/ServerActivation.h"

#include "platform/com/ClassRegistry.h"
#include "platform/errors/errors.h"
#include "platform/library/SuiteLibrary.h"
#include "platform/net/RemoteAppServer.h"
#include "platform/sysinfo/SystemInfo.h"

#include <QHash>
#include <QMutex>

#include <optional>

namespace platform {

namespace {

bool isThisComputer(const QString& requested)
{
    const QString name = requested.trimmed();
    return name.isEmpty() || name.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0
        || name == QStringLiteral("127.0.0.1") || name.compare(computerName(255), Qt::CaseInsensitive) == 0;
}

// Every object of a server library shares one handle on it: the library is unloaded when
// its last object goes, and never while one is alive.
std::shared_ptr<SuiteLibrary> loadedServerLibrary(const QString& name)
{
    static QMutex mutex;
    static QHash<QString, std::weak_ptr<SuiteLibrary>> libraries;
    QMutexLocker lock(&mutex);
    const QString file = suiteLibraryFile(name);
    if (std::shared_ptr<SuiteLibrary> loaded = libraries.value(file).lock())
        return loaded;
    auto library = std::make_shared<SuiteLibrary>(name);
    if (!library->load())
        throw EOleError(QStringLiteral("No se pudo cargar el servidor %1: %2").arg(name, library->errorString()));
    libraries.insert(file, library);
    return library;
}

// The object of an in-process server library, as the module holds it: every error the
// library raises is handed on as a copy of the module's own, so that no error object of
// the library's is alive when the library is released.
class LibraryServer : public AppServer {
public:
    explicit LibraryServer(std::shared_ptr<AppServer> inner) : inner_(std::move(inner)) {}

    Variant invoke(const QString& method, std::vector<Variant>& arguments) override
    {
        return guarded([&] { return inner_->invoke(method, arguments); });
    }
    DataPacket getRecords(const QString& provider, const ProviderRequest& request) override
    {
        return guarded([&] { return inner_->getRecords(provider, request); });
    }
    int execute(const QString& provider, const ProviderRequest& request) override
    {
        return guarded([&] { return inner_->execute(provider, request); });
    }
    ApplyResult applyUpdates(const QString& provider, const Delta& delta, int maxErrors) override
    {
        return guarded([&] { return inner_->applyUpdates(provider, delta, maxErrors); });
    }

private:
    template <class Call>
    static auto guarded(Call&& call) -> decltype(call())
    {
        try {
            return call();
        } catch (const Exception& error) {
            raiseOwnCopy(error);
        } catch (const std::exception& error) {
            throw EOleError(QString::fromUtf8(error.what()));
        }
    }

    std::shared_ptr<AppServer> inner_;
};

} // namespace

std::shared_ptr<AppServer> createRemoteObject(const QString& classId, const QString& computerName)
{
    const std::optional<ClassRegistration> registration = ClassRegistry::instance().byClassId(classId);
    if (!registration)
        throw EOleError(QStringLiteral("Clase no registrada: %1").arg(classId));
    // Another computer, or a class that a network server serves: varsel-appserver there.
    // The settings of a network registration are its network options.
    if (!isThisComputer(computerName))
        return net::connectToNetworkServer(
            computerName, net::ClientOptions::parse(registration->endpoint.isEmpty() ? QString() : registration->settings));
    if (!registration->endpoint.isEmpty())
        return net::connectToNetworkServer(registration->endpoint, net::ClientOptions::parse(registration->settings));
    if (registration->library.isEmpty())
        throw EOleError(QStringLiteral("La clase %1 no tiene servidor local registrado.").arg(classId));

    const std::shared_ptr<SuiteLibrary> library = loadedServerLibrary(registration->library);
    const auto factory = reinterpret_cast<ServerFactory>(library->symbol(kServerFactorySymbol));
    if (!factory)
        throw EOleError(QStringLiteral("La librería %1 no es un servidor de aplicaciones.").arg(registration->library));
    QString error;
    AppServer* server = factory(registration->classId, registration->settings, &error);
    if (!server)
        throw EOleError(error.isEmpty() ? QStringLiteral("El servidor no pudo crear el objeto %1.").arg(classId) : error);
    // The object's code lives in the library: the library goes only after the object.
    return std::make_shared<LibraryServer>(
        std::shared_ptr<AppServer>(server, [library](AppServer* object) { delete object; }));
}

} // namespace platform
