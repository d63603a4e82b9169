// The start-up protocol without a form or any other window, against the real in-process
// server on the demo database: what it hands the form, and where each refusal stops it.
#include "support/ScriptedDialogs.h"
#include "support/server/DemoServerSuite.h"

#include "data/SDCOMConnection.h"
#include "forms/StartupProtocol.h"
#include "platform/app/Application.h"
#include "platform/format/FormatSettings.h"
#include "session/Session.h"

#include <QApplication>

#include <gtest/gtest.h>

using platform::Application;
using test_support::ScriptedDialogs;

namespace {

const QString kTitle = QStringLiteral("Reportes de Prueba ");

// Fixture for start-ups driven by hand in the order readLaunch, connect, logIn, readPermissions,
// loadCompanies. Their results land partly in the StartupProtocol object and partly in
// process-wide state (the gSt globals, the application's tag and quit request, the format
// settings), so the quit request and the formats are put back around the tests.
class StartupProtocolTest : public test_support::DemoServerSuite {
protected:
    void SetUp() override
    {
        Application::instance().resetQuitRequest();
        gStPrograma = QStringLiteral("KPsLista");
    }
    void TearDown() override
    {
        Application::instance().resetQuitRequest();
        // A successful start-up takes the short date format from the server's response, and later
        // tests in this process must not inherit it.
        platform::resetFormatSettings();
    }
};

TEST_F(StartupProtocolTest, ANormalStartUpHandsTheFormTheUsersCompaniesWithTheLaunchOneCurrent)
{
    ScriptedDialogs dialogs;
    server_->launchAs(QStringLiteral("MGOMEZ"), server_->credential(QStringLiteral("MGOMEZ")), QStringLiteral("2CSSNNNNNN"));
    SDCOMConnection connection;
    StartupProtocol startup(connection, kTitle);
    StartupProtocol::readLaunch();
    // Already known before connecting: it comes from the launch permissions, which begin with 2.
    EXPECT_EQ(gStCodEmpr, QStringLiteral("2"));
    startup.connect();
    ASSERT_TRUE(startup.logIn());
    EXPECT_EQ(gStMotor, startup.response().motor);
    ASSERT_TRUE(StartupProtocol::readPermissions());
    EXPECT_EQ(gStPermiso2, QStringLiteral("S"));
    ASSERT_TRUE(startup.loadCompanies());
    EXPECT_EQ(startup.companyCodes(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(startup.companyNames().size(), 2);
    // An index into companyCodes(), not a code: company 2 stands at position 1 of {1, 2}.
    EXPECT_EQ(startup.launchCompany(), 1);
    // The tag, by contrast, carries the company code itself.
    EXPECT_EQ(Application::instance().tag(), 2);
    EXPECT_EQ(platform::formatSettings().shortDateFormat, startup.response().formatoFecha);
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_FALSE(Application::instance().quitRequested());
    // allWidgets() also lists hidden widgets, so a window made but not shown would fail here too.
    EXPECT_TRUE(QApplication::allWidgets().isEmpty()) << "the protocol made a window";
}

TEST_F(StartupProtocolTest, EachRefusalIsToldAndStopsAtItsStep)
{
    // In the order the steps run; a row expects success from the steps before its own.
    enum class Step { LogIn, Permissions, Companies };
    struct Case {
        const char* name;
        const char* user;
        Step stopsAt;
        QString told; // empty: the caller tells
        bool quits;
    };
    const Case cases[] = {
        {"a blocked user", "OBELTRAN", Step::LogIn,
         u"VarseL\rUsuario bloqueado por tres intentos fallidos. Comuníquese con el administrador."_qs, true},
        {"a user without the program's permission", "INVITADO", Step::Permissions, QString(), false},
        {"a user without companies", "ASUAREZ", Step::Companies,
         u"El Usuario \"ASUAREZ\" no tiene permisos para la(s) empresa(s) del sistema."_qs, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Application::instance().resetQuitRequest();
        // New for each row, so that requests() holds this row's dialogs alone.
        ScriptedDialogs dialogs;
        const QString user = QString::fromLatin1(row.user);
        // The launch gives no permissions text here, so the refusals come from what the server
        // knows of the user.
        server_->launchAs(user, server_->credential(user), QString());
        SDCOMConnection connection;
        StartupProtocol startup(connection, kTitle);
        StartupProtocol::readLaunch();
        startup.connect();
        const bool loggedIn = startup.logIn();
        EXPECT_EQ(loggedIn, row.stopsAt != Step::LogIn);
        if (loggedIn) {
            const bool permitted = StartupProtocol::readPermissions();
            EXPECT_EQ(permitted, row.stopsAt != Step::Permissions);
            if (permitted) {
                // Reached by the user without companies alone; the other two rows stop earlier.
                EXPECT_FALSE(startup.loadCompanies());
            }
        }
        QStringList told;
        for (const platform::DialogRequest& request : dialogs.requests())
            told << request.text;
        // Compares the whole list: a row with a text expects exactly one dialog, and a row without
        // one expects none.
        EXPECT_EQ(told, row.told.isEmpty() ? QStringList() : QStringList{row.told});
        // Of the three refusals, just the blocked log-in asks the application to quit.
        EXPECT_EQ(Application::instance().quitRequested(), row.quits);
    }
}

} // namespace
