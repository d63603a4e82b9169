#pragma once
// The automation interface of an application-server object, as a connection hands it out:
// late-bound methods called by name with arguments by reference, and the providers that
// feed client datasets. Every exchange is by value. Errors come back as exceptions of the
// error classes in platform/errors (a database error for the database's refusals), with
// the server's message.

#include "platform/com/DataPacket.h"

#include <QString>

#include <vector>

namespace platform {

class AppServer {
public:
    virtual ~AppServer() = default;

    // Calls a method by name; the server may change every argument, as by-reference
    // arguments of an automation call. Unknown methods raise EOleError.
    virtual Variant invoke(const QString& method, std::vector<Variant>& arguments) = 0;

    // Rows of a provider: the command text with its params, or the provider's own query.
    virtual DataPacket getRecords(const QString& provider, const ProviderRequest& request) = 0;
    // A statement that returns no rows; the result is the count of rows it changed.
    virtual int execute(const QString& provider, const ProviderRequest& request) = 0;
    // Applies a change log; stops after maxErrors refused rows (-1: never).
    virtual ApplyResult applyUpdates(const QString& provider, const Delta& delta, int maxErrors) = 0;
};

} // namespace platform
