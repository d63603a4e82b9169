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

// The outcome of "TomarConsecutivo" (element 1 of its answer; element 2 is the number
// taken when it is kTaken). The others mirror what reading the counter answers.
enum CounterOutcome : qint32 {
    kTaken = 1,
    kNotNumbered = 0,      // the document is not numbered on line
    kNoDocument = -1,
    kExhausted = -2,       // the period's counter reached its maximum
    kNoPeriodCounter = -3, // no counter row for the period
    kUnknownPeriodKind = -4,
};

// The version this server answers at login and to "VersionServidor".
QString serverVersion();

} // namespace server
