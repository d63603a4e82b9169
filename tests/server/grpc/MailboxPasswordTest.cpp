// A mailbox password (GN_USUAR.PAS_MBOX) is answered to its own user's session only: in
// process and over the network, on the embedded file and on PostgreSQL alike (the
// program runs once for each backend).

#include "AppServerProcess.h"
#include "StaffLoad.h"

#include "support/Failures.h"
#include "support/server/DemoDatabase.h"
#include "support/server/DemoServer.h"

#include "data/SDCOMConnection.h"
#include "platform/com/AppServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using platform::Param;
using platform::ProviderRequest;
using platform::Variant;
using test_support::AppServerProcess;
using test_support::DemoServer;

namespace {

// The parameter is added only when a user is given: with the default empty user the request
// carries no parameters, as the statements here without a :P_COD_USUA placeholder need.
ProviderRequest statement(const QString& sql, const QString& user = QString())
{
    ProviderRequest request;
    request.commandText = sql;
    if (!user.isEmpty())
        request.params = {Param{QStringLiteral("P_COD_USUA"), platform::ParamType::String,
                                platform::ParamDirection::Input, Variant(user)}};
    return request;
}

// What a session reads of the passwords: the user's code and his password, or "NULL".
std::map<QString, QString> passwords(platform::AppServer& session)
{
    const platform::DataPacket rows = session.getRecords(
        QStringLiteral("DtsPTemporal"), statement(QStringLiteral("select cod_usua, pas_mbox from gn_usuar")));
    // Keys are trimmed codes, so they compare equal to a plain user code even if the column comes
    // back padded. A null password becomes the text "NULL", which lets the test compare every
    // entry as a string.
    std::map<QString, QString> seen;
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        const Variant password = rows.cell(row, 1);
        seen[rows.cell(row, 0).toString().trimmed()] = password.isNull() ? QStringLiteral("NULL") : password.toString();
    }
    return seen;
}

TEST(MailboxPassword, OnlyItsOwnUsersSessionReadsItInProcessAndOverTheNetwork)
{
    DemoServer demo;
    // Each password carries its owner's code, for example "clave de DEMO", so the expected value
    // follows from the user alone and a password that leaks shows whose it was.
    test_support::DatabaseFile::execute(demo.databasePath(),
                                        QStringLiteral("UPDATE GN_USUAR SET PAS_MBOX = 'clave de ' || COD_USUA"));
    AppServerProcess network(demo.backendSetting());
    // Both paths are functions from a user to a logged-in session, so one loop makes the same
    // checks on each. A fresh session is asked for per user, because what may be read depends on
    // who logged in.
    const std::map<QString, std::function<std::shared_ptr<platform::AppServer>(const QString&)>> paths = {
        {QStringLiteral("in process"), [&](const QString& user) { return demo.connect(user)->appServer(); }},
        {QStringLiteral("over the network"),
         [&](const QString& user) { return test_support::loggedInClients(demo, network.address(), 1, user).front()->appServer(); }},
    };
    // PAS_MBOX is the third column, hence cell(0, 2) below. UPPER on both sides makes the user
    // code match in either letter case.
    const QString sender = QStringLiteral(
        " SELECT NOM_USUA, USU_MBOX, PAS_MBOX  FROM GN_USUAR  WHERE (UPPER (COD_USUA) = UPPER (:P_COD_USUA)) ");
    for (const auto& [path, sessionOf] : paths) {
        SCOPED_TRACE(path.toStdString());
        for (const QString& user : {QStringLiteral("DEMO"), QStringLiteral("MGOMEZ")}) {
            SCOPED_TRACE(user.toStdString());
            const std::shared_ptr<platform::AppServer> session = sessionOf(user);
            // For DEMO the map should read DEMO = "clave de DEMO" and MGOMEZ = "NULL": the
            // statement itself succeeds, and only the other users' passwords are blanked.
            for (const auto& [owner, password] : passwords(*session))
                EXPECT_EQ(password, owner == user ? QStringLiteral("clave de ") + user : QStringLiteral("NULL")) << owner.toStdString();
            // The notes form's own statement: his password, and no other user's.
            const QString other = user == QStringLiteral("DEMO") ? QStringLiteral("mgomez") : QStringLiteral("demo");
            // The code is sent in lower case, "demo" for DEMO, so the rule that a user reads his
            // own password must not depend on letter case. The answer still holds the code as
            // stored.
            EXPECT_EQ(session->getRecords(QStringLiteral("DtsPTemporal"), statement(sender, user.toLower())).cell(0, 2).toString(),
                      QStringLiteral("clave de ") + user);
            EXPECT_TRUE(session->getRecords(QStringLiteral("DtsPTemporal"), statement(sender, other)).cell(0, 2).isNull());
            // Nor past the view, through the table itself.
            const QString table = demo.engineCode() == QStringLiteral("SQLITE") ? QStringLiteral("main.gn_usuar")
                                                                               : QStringLiteral("public.gn_usuar");
            // Three ways around: the column read straight from the table, a common table
            // expression that takes over the view's name, and a subquery that returns no password
            // but whose rows would tell which ones begin with "clave". The last shows why hiding
            // the result column alone is not enough.
            for (const QString& past :
                 {QStringLiteral("select pas_mbox from %1"),
                  QStringLiteral("with gn_usuar as (select cod_usua, pas_mbox from %1) select pas_mbox from gn_usuar"),
                  QStringLiteral("select cod_usua from gn_usuar where exists (select 1 from %1 t "
                                 "where t.cod_usua = gn_usuar.cod_usua and t.pas_mbox like 'clave%')")}) {
                SCOPED_TRACE(past.arg(table).toStdString());
                // Any error passes, whatever its text, since the wording may differ between
                // engines; what matters is that the statement does not run to an answer.
                EXPECT_NE(test_support::failureOf([&] {
                              session->getRecords(QStringLiteral("DtsPTemporal"), statement(past.arg(table)));
                          }),
                          test_support::kNoError);
            }
        }
    }
}

} // namespace
