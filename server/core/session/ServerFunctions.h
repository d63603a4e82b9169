#pragma once
// The named functions the Generic method runs: element 0 of its request names one, the
// rest are its inputs; its outputs follow the error text in the response.

#include "platform/com/Variant.h"

#include <QString>

#include <functional>
#include <vector>

namespace server {

class ServerSession;

// Raises platform::Exception with the text the caller gets as its error.
using ServerFunction = std::function<std::vector<platform::Variant>(ServerSession&, const std::vector<platform::Variant>& inputs)>;

// Null for a name the server does not know. Names are matched without regard to case.
const ServerFunction* findServerFunction(const QString& name);

// The version this server answers at login and to "VersionServidor".
QString serverVersion();

} // namespace server
