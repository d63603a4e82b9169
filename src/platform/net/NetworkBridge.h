#pragma once
// The local bridge of the .NET mode: an in-process server object that is told with
// Set_Appserver(protocol, server computer) where the report server runs, and from then on
// forwards every call to the network server on that computer ("host[:port]", empty for
// this computer).

#include "platform/com/AppServer.h"
#include "platform/net/RemoteAppServer.h"

#include <memory>

namespace platform::net {

std::unique_ptr<AppServer> createNetworkBridge(const ClientOptions& options);

} // namespace platform::net
