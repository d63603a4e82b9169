#include "support/server/DemoServer.h"

#include "support/server/DemoDatabase.h"

#include "data/RemoteCalls.h"
#include "data/SDCOMConnection.h"
#include "data/ServerRegistration.h"
#include "host/LaunchArguments.h"
#include "host/Session.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <stdexcept>

namespace test_support {

namespace {

QString permissionsOf(const QString& databasePath, const QString& user)
{
    sqlite3* database = nullptr;
    sqlite3_open_v2(databasePath.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT PER_USUA FROM SV_USUAR WHERE COD_USUA = ?1", -1, &statement, nullptr);
    const QByteArray code = user.toUtf8();
    sqlite3_bind_text(statement, 1, code.constData(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
    QString permissions;
    if (sqlite3_step(statement) == SQLITE_ROW)
        permissions = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(database);
    // A user the demo does not know still launches as a checking user of company 1.
    return permissions.isEmpty() ? QStringLiteral("1CSSNNNNNN") : permissions;
}

} // namespace

DemoServer::DemoServer(int scale, std::uint64_t seed) : previousLibraryPath_(qgetenv("VARSEL_LIB_PATH"))
{
    qputenv("VARSEL_LIB_PATH", QByteArray(KPSLISTA_SERVER_LIBRARY_DIR));
    QDir(root_.path()).mkpath(QStringLiteral("Datos"));
    server::schema::DemoDataOptions options = demoOptions(seed, scale);
    credentials_ = options.credentials;
    sqlite3* database = nullptr;
    if (sqlite3_open(databasePath().toUtf8().constData(), &database) != SQLITE_OK)
        throw std::runtime_error("cannot create the demo database");
    try {
        server::schema::generateDemoData(database, options);
    } catch (...) {
        sqlite3_close(database);
        throw;
    }
    sqlite3_close(database);
    registerReportServerDefaults();
}

DemoServer::~DemoServer()
{
    if (previousLibraryPath_.isEmpty())
        qunsetenv("VARSEL_LIB_PATH");
    else
        qputenv("VARSEL_LIB_PATH", previousLibraryPath_);
}

QString DemoServer::databasePath() const { return root_.filePath(QStringLiteral("Datos/varsel.db")); }

QString DemoServer::credential(const QString& user) const { return credentials_.credentialFor(user).value_or(QString()); }

void DemoServer::launchAs(const QString& user, const QString& credential, const QString& permissions) const
{
    LaunchArguments arguments;
    arguments.protocol = QStringLiteral("DCOM");
    arguments.loginData0 = QStringLiteral("KPsLista");
    arguments.userCode = user;
    arguments.loginData2 = credential;
    arguments.permissions = permissions.isEmpty() ? permissionsOf(databasePath(), user) : permissions;
    arguments.clientVersionAndDate = QStringLiteral("1.0;14/03/2024");
    storeLaunchArguments(arguments);
    deriveCompanyAndUserType();
}

std::unique_ptr<SDCOMConnection> DemoServer::connect(const QString& user) const
{
    launchAs(user, credential(user));
    auto connection = std::make_unique<SDCOMConnection>();
    connection->ConfigurarDesdeSesion();
    connection->setConnected(true);
    ProgramLogin(*connection);
    return connection;
}

} // namespace test_support
