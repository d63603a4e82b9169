/*
 * These tests check how an SDCOMConnection is set up from the launch arguments and how it reports
 * trouble. The launch helper registers the report server's defaults and builds the arguments; a
 * test stores them in the session and then lets the connection configure itself, in that order,
 * since the connection reads what the session holds. The last two tests skip the session and use
 * the setters directly, to check GUID handling and the message composed when a connection fails.
 */
#include "data/SDCOMConnection.h"
#include "data/ServerRegistration.h"

#include "session/LaunchArguments.h"
#include "session/Session.h"
#include "platform/errors/errors.h"

#include <gtest/gtest.h>

namespace {

// Only protocol and server vary between tests; the user, permissions and version are fixed.
// Registering the defaults here means they are in place before any connection is configured.
LaunchArguments launch(const QString& protocol, const QString& server)
{
    registerReportServerDefaults();
    LaunchArguments arguments;
    arguments.protocol = protocol;
    arguments.server = server;
    arguments.userCode = QStringLiteral("ADMIN");
    arguments.permissions = QStringLiteral("1CSSSSS");
    arguments.clientVersionAndDate = QStringLiteral("1.0;01/12/2026");
    return arguments;
}

TEST(SDCOMConnection, DcomModeTalksToTheReportServerOnTheLaunchComputer)
{
    storeLaunchArguments(launch(QStringLiteral("DCOM"), QStringLiteral("nomina01")));
    SDCOMConnection connection;
    connection.ConfigurarDesdeSesion();
    EXPECT_EQ(connection.computerName(), QStringLiteral("nomina01"));
    EXPECT_EQ(connection.serverGuid(), gStServerGuid);
    EXPECT_EQ(connection.serverName(), QStringLiteral("KPsLista.KPsListaDmr"));
    // In DCOM mode the three .NET settings stay empty, while the other mode fills all of them.
    EXPECT_EQ(connection.ServerGUIDNet(), QString());
    EXPECT_EQ(connection.ServerNameNet(), QString());
    EXPECT_EQ(connection.PublicKeyToken(), QString());
}

TEST(SDCOMConnection, AnyOtherProtocolAlsoLowerCaseDcomSelectsTheLocalDotNetBridge)
{
    // The protocol is compared with exact case, so "dcom" ends up with "NET" and the empty text.
    // The launch names nomina01 in each pass, yet the computer name must come out empty.
    for (const QString& protocol : {QStringLiteral("dcom"), QStringLiteral("NET"), QString()}) {
        SCOPED_TRACE("protocol \"" + protocol.toStdString() + "\"");
        // Each pass replaces the session's stored arguments and configures a new connection, so
        // nothing carries over from the previous protocol.
        storeLaunchArguments(launch(protocol, QStringLiteral("nomina01")));
        SDCOMConnection connection;
        connection.ConfigurarDesdeSesion();
        EXPECT_EQ(connection.computerName(), QString()) << protocol.toStdString();
        EXPECT_EQ(connection.serverName(), QStringLiteral("KPsListaBD.KPsLista"));
        EXPECT_EQ(connection.ServerGUIDNet(), gStServerGuidNet);
        EXPECT_EQ(connection.ServerNameNet(), QStringLiteral("KPsListaBD.KPsLista"));
        EXPECT_EQ(connection.PublicKeyToken(), QStringLiteral("9e1f3d07b6ac58e2"));
    }
}

TEST(SDCOMConnection, AnEmptyGuidKeepsTheNameAndAnInvalidOneIsRefused)
{
    SDCOMConnection connection;
    connection.SetServerNameNet(QStringLiteral("KPsListaBD.KPsLista"));
    connection.SetServerGUIDNet(QStringLiteral("{B4F7C0D2-1E6A-4C93-8F25-D07A3E91B5C8}"));
    EXPECT_EQ(connection.ServerGUIDNet(), QStringLiteral("{B4F7C0D2-1E6A-4C93-8F25-D07A3E91B5C8}"));
    // An empty text clears the GUID and is no error, unlike a text that is not a GUID, which
    // throws.
    connection.SetServerGUIDNet(QString());
    EXPECT_EQ(connection.ServerGUIDNet(), QString());
    EXPECT_EQ(connection.ServerNameNet(), QStringLiteral("KPsListaBD.KPsLista"));
    EXPECT_THROW(connection.SetServerGUIDNet(QStringLiteral("no-es-un-guid")), platform::EOleError);
}

TEST(SDCOMConnection, AFailedConnectComposesOneMessageWithCarriageReturnsOnly)
{
    // An empty or blank computer name is shown as LocalMachine; any other is shown as given.
    const struct {
        QString computer;
        QString expectedLine;
    } cases[] = {
        {QString(), QStringLiteral("ComputerName: LocalMachine")},
        {QStringLiteral("   "), QStringLiteral("ComputerName: LocalMachine")},
        {QStringLiteral("nomina01"), QStringLiteral("ComputerName: nomina01")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("computer \"" + c.computer.toStdString() + "\"");
        SDCOMConnection connection;
        // The object name becomes part of the message, right after "SDCOM ".
        connection.setObjectName(QStringLiteral("DCOMCnction"));
        connection.setComputerName(c.computer);
        connection.setServerName(QStringLiteral("Sin.Registrar"));
        try {
            connection.setConnected(true);
            // Reaching this line means that no exception came, which would otherwise let the test
            // pass unnoticed.
            ADD_FAILURE() << "connected to an unregistered class";
        } catch (const platform::EOleError&) {
            ADD_FAILURE() << "the failure was not composed";
        } catch (const platform::Exception& error) {
            // The raw COM error has its own handler above, so what arrives here must be the
            // composed error, of the plain Exception class.
            EXPECT_EQ(error.className(), QStringLiteral("Exception"));
            // For nomina01 the message begins with the connection's name, then the lines
            // "ComputerName: nomina01" and "Server Name: Sin.Registrar", parted by carriage
            // returns; the cause follows and is left open.
            const QString prefix = QStringLiteral("SDCOM DCOMCnction. Non successful connection Server!\r\r")
                + c.expectedLine + QStringLiteral("\rServer Name: Sin.Registrar\r\rError message:\r");
            EXPECT_TRUE(error.message().startsWith(prefix)) << error.message().toStdString();
            EXPECT_FALSE(error.message().contains(u'\n'));
        }
        EXPECT_FALSE(connection.connected());
    }
}

} // namespace
