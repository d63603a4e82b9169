// The bridge of the .NET mode as a server library: the class registry names it for the
// bridge class, and its settings are the network options of ClientOptions.

#include "platform/com/ClassRegistry.h"
#include "platform/errors/errors.h"
#include "platform/net/NetworkBridge.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) platform::AppServer*
VarselCreateAppServer(const QString& classId, const QString& settings, QString* error)
{
    Q_UNUSED(classId);
    try {
        return platform::net::createNetworkBridge(platform::net::ClientOptions::parse(settings)).release();
    } catch (const platform::Exception& failure) {
        *error = failure.message();
    } catch (const std::exception& failure) {
        *error = QString::fromUtf8(failure.what());
    }
    return nullptr;
}

static_assert(std::is_same_v<decltype(&VarselCreateAppServer), platform::ServerFactory>);
