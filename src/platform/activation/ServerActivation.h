#pragma once
// The activation of a server class's object, as the system's object broker would do it:
// in-process from the class's registered library, or over the network from
// varsel-appserver on another computer or at the class's registered endpoint.

#include "platform/com/AppServer.h"

#include <QString>

#include <memory>

namespace platform {

// Creates the server object of a class on a computer. An empty computer name, "localhost"
// or this computer's own name serve the object in-process. Raises EOleError when the class
// is not registered, its library cannot be loaded or the object cannot be created.
std::shared_ptr<AppServer> createRemoteObject(const QString& classId, const QString& computerName);

} // namespace platform
