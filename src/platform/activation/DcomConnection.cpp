// The connection component's platform half: the identities of a server class and the
// activation of its object on connect.
#include "platform/activation/DcomConnection.h"

#include "platform/activation/ServerActivation.h"
#include "platform/com/ClassRegistry.h"
#include "platform/errors/errors.h"

#include <QUuid>

namespace platform {

// The 38 characters are 32 digits, 4 hyphens and 2 braces; the length and brace tests refuse the
// bare 36-character form. The all-zero GUID is refused too, since isNull() cannot tell it from a
// failed parse.
bool isBracedGuid(const QString& text)
{
    return text.size() == 38 && text.startsWith(u'{') && !QUuid::fromString(text).isNull();
}

DcomConnection::DcomConnection(QObject* parent)
    : QObject(parent)
{
}

DcomConnection::~DcomConnection() = default;

void DcomConnection::setComputerName(const QString& name)
{
    if (name == computerName_)
        return;
    if (!loading_)
        setConnected(false);
    computerName_ = name;
}

void DcomConnection::setServerGuid(const QString& classId)
{
    // There is no equality test here, so setting the same identifier again also disconnects and
    // repeats the lookup.
    if (!loading_) {
        setConnected(false);
        if (const auto registration = ClassRegistry::instance().byClassId(classId);
            registration && !registration->progId.isEmpty())
            serverName_ = registration->progId;
    }
    serverGuid_ = classId;
}

void DcomConnection::setServerName(const QString& progId)
{
    if (progId == serverName_)
        return;
    if (!loading_) {
        setConnected(false);
        const auto registration = ClassRegistry::instance().byProgId(progId);
        // An unregistered name empties the identifier rather than leaving the previous class's
        // one; connectToServer() then looks the name up again.
        serverGuid_ = registration ? registration->classId : QString();
    }
    serverName_ = progId;
}

// Virtual, and used by the setters and appServer(), so a derived class's additions run on those
// paths too.
void DcomConnection::setConnected(bool value)
{
    if (value)
        connectToServer();
    else
        disconnectFromServer();
}

void DcomConnection::connectToServer()
{
    if (server_)
        return;
    QString classId = serverGuid_;
    if (classId.isEmpty()) {
        const auto registration = ClassRegistry::instance().byProgId(serverName_);
        if (!registration)
            throw EOleError(QStringLiteral("Cadena de clase no válida: %1").arg(serverName_));
        classId = registration->classId;
    }
    // If activation throws, server_ stays null and connected() stays false.
    server_ = createRemoteObject(classId, computerName_);
}

void DcomConnection::disconnectFromServer()
{
    // Drops only this component's share: a caller still holding the pointer from appServer() keeps
    // the object alive.
    server_.reset();
}

std::shared_ptr<AppServer> DcomConnection::appServer()
{
    if (!server_)
        setConnected(true);
    return server_;
}

} // namespace platform
