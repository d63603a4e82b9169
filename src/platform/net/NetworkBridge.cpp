/*
 * Answers Set_Appserver itself by opening a network connection, and passes other calls on to the
 * server that connection reached. The target is one shared pointer behind a mutex; a call copies
 * it out and then runs without the lock. Until a Set_Appserver has succeeded, a forwarded call
 * raises EOleError.
 */
#include "platform/net/NetworkBridge.h"

#include "platform/errors/errors.h"

#include <mutex>

namespace platform::net {

namespace {

class NetworkBridge final : public AppServer {
public:
    explicit NetworkBridge(ClientOptions options)
        : options_(std::move(options))
    {
    }

    Variant invoke(const QString& method, std::vector<Variant>& arguments) override
    {
        if (method.compare(QStringLiteral("Set_Appserver"), Qt::CaseInsensitive) != 0)
            return target()->invoke(method, arguments);
        if (arguments.size() < 2)
            throw EOleError(QStringLiteral("Número de parámetros no válido para %1.").arg(method));
        // Connects now, so that an unreachable server stops the start-up right here.
        std::shared_ptr<AppServer> server = connectToNetworkServer(arguments[1].toStringOrEmpty(), options_);
        // The lock is taken only after connecting, so other calls are not held up meanwhile, and a
        // failed connection leaves the former target in place.
        const std::lock_guard lock(mutex_);
        target_ = std::move(server);
        return Variant();
    }

    DataPacket getRecords(const QString& provider, const ProviderRequest& request) override
    {
        return target()->getRecords(provider, request);
    }

    int execute(const QString& provider, const ProviderRequest& request) override
    {
        return target()->execute(provider, request);
    }

    ApplyResult applyUpdates(const QString& provider, const Delta& delta, int maxErrors) override
    {
        return target()->applyUpdates(provider, delta, maxErrors);
    }

private:
    // The returned copy shares ownership: a call in progress keeps its server alive even if
    // another Set_Appserver replaces target_.
    std::shared_ptr<AppServer> target() const
    {
        const std::lock_guard lock(mutex_);
        if (!target_)
            throw EOleError(QStringLiteral(
                "El puente del servidor de reportes no sabe a qué servidor reenviar: falta Set_Appserver."));
        return target_;
    }

    ClientOptions options_;
    mutable std::mutex mutex_;
    std::shared_ptr<AppServer> target_;
};

} // namespace

std::unique_ptr<AppServer> createNetworkBridge(const ClientOptions& options)
{
    return std::make_unique<NetworkBridge>(options);
}

} // namespace platform::net
