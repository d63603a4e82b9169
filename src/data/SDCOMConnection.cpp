/*
 * Holds a second server identity, a GUID and a name, beside the inherited one and keeps the pair
 * matched through the class registry. Setting either half looks up the other, and outside loading
 * it disconnects first, so an open connection never outlives the identity it was made with.
 * ConfigurarDesdeSesion fills both identities from the session globals.
 */
#include "data/SDCOMConnection.h"

#include "session/Session.h"
#include "platform/com/ClassRegistry.h"
#include "platform/errors/errors.h"

SDCOMConnection::SDCOMConnection(QObject* parent)
    : platform::DcomConnection(parent)
{
}

QString SDCOMConnection::ServerGUIDNet() const
{
    return FServerGUID.isNull() ? QString() : FServerGUID.toString(QUuid::WithBraces).toUpper();
}

void SDCOMConnection::SetServerGUIDNet(const QString& value)
{
    if (!loading())
        setConnected(false);
    // Emptying the GUID leaves the name as it was.
    if (value.isEmpty()) {
        FServerGUID = QUuid();
        return;
    }
    if (!platform::isBracedGuid(value))
        throw platform::EOleError(QStringLiteral("'%1' no es un identificador de clase válido").arg(value));
    FServerGUID = QUuid::fromString(value);
    // A class that is not registered, or has no program name, also keeps the previous name.
    if (const auto registration = platform::ClassRegistry::instance().byClassId(value);
        registration && !registration->progId.isEmpty())
        FServerName = registration->progId;
}

void SDCOMConnection::SetServerNameNet(const QString& value)
{
    if (value == FServerName)
        return;
    if (!loading()) {
        setConnected(false);
        const auto registration = platform::ClassRegistry::instance().byProgId(value);
        // An unknown name or a malformed class id zeroes the GUID, so no GUID of another server
        // stays beside the new name.
        FServerGUID = registration && platform::isBracedGuid(registration->classId)
            ? QUuid::fromString(registration->classId)
            : QUuid();
    }
    FServerName = value;
}

void SDCOMConnection::setConnected(bool value)
{
    // Disconnecting passes through here too, so its failures get the same message.
    try {
        platform::DcomConnection::setConnected(value);
    } catch (const platform::Exception& error) {
        // Carriage returns only: the message box of the suite breaks lines on them.
        const QString computer = computerName().trimmed().isEmpty()
            ? QStringLiteral("ComputerName: LocalMachine")
            : QStringLiteral("ComputerName: ") + computerName();
        throw platform::Exception(QStringLiteral("SDCOM ") + objectName()
                                  + QStringLiteral(". Non successful connection Server!\r\r") + computer
                                  + QStringLiteral("\rServer Name: ") + serverName()
                                  + QStringLiteral("\r\rError message:\r") + error.message());
    }
}

void SDCOMConnection::ConfigurarDesdeSesion()
{
    setComputerName(gStServidor);
    setServerGuid(gStServerGuid);
    setServerName(gStServerName);
    // Both halves are cleared, since emptying the GUID alone would keep an earlier name.
    SetServerGUIDNet(QString());
    SetServerNameNet(QString());
    SetPublicKeyToken(QString());
    if (gStProtocolo == QStringLiteral("DCOM"))
        return;
    setComputerName(QString());
    setServerGuid(gStServerGuidNet);
    setServerName(gStServerNameNet);
    SetServerGUIDNet(gStServerGuidNet);
    // The name goes last: if it differs from the one the registry gave for the GUID, its own
    // lookup decides the GUID.
    SetServerNameNet(gStServerNameNet);
    SetPublicKeyToken(gStPublicToken);
}
