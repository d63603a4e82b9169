/*
 * Builds a suite root with a generated demo database and registers the report server for it, then
 * logs test users in through the module's own connection component. The SQLite file is written in
 * every case; on PostgreSQL it is the source of a copy made when the backend setting is first
 * asked for, which launchAs() does before it stores the launch arguments. Both environment
 * variables changed here, VARSEL_ROOT and VARSEL_LIB_PATH, belong to the whole process, so the
 * fixture's lifetime bounds their change.
 */
#include "support/server/DemoServer.h"

#include "support/server/DemoDatabase.h"

#include "data/RemoteCalls.h"
#include "data/SDCOMConnection.h"
#include "data/ServerRegistration.h"
#include "session/LaunchArguments.h"
#include "session/Session.h"
#include "platform/com/ClassRegistry.h"
#include "platform/ini/IniFile.h"
#include "schema/PostgresSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <stdexcept>

namespace test_support {

// The fixture's database on PostgreSQL: made from the demo file when first needed, with
// the server registered on it, and dropped at the end.
class DemoServer::PostgresCopy {
public:
    explicit PostgresCopy(QByteArray server) : server_(std::move(server))
    {
        static std::atomic<int> created{0};
        // The process id keeps test programs that run side by side apart, and the counter
        // separates fixtures within one program: the second copy of process 4711 is
        // varsel_prueba_4711_2.
        name_ = "varsel_prueba_" + QByteArray::number(QCoreApplication::applicationPid()) + '_'
            + QByteArray::number(++created);
    }

    ~PostgresCopy()
    {
        // An empty setting means that no database was created, so there is nothing to drop.
        if (setting_.isEmpty())
            return;
        try {
            // PostgreSQL refuses to drop the database a session is connected to, hence the
            // connection to "postgres"; FORCE ends sessions still open on the copy. Errors are
            // caught because an exception leaving a destructor would end the program.
            run(*connect("postgres"), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception&) {
            // The cluster goes away with the test run anyway.
        }
    }

    const QString& setting(const QString& sourceFile)
    {
        // The copy is made once; rows added to the source file after this call do not reach
        // PostgreSQL.
        if (setting_.isEmpty())
            publish(sourceFile);
        return setting_;
    }

private:
    using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

    Connection connect(const QByteArray& database) const
    {
        // libpq returns an object for a failed connection as well, and it must be finished too;
        // the unique_ptr does so when the exception leaves.
        Connection connection(PQconnectdb((server_ + " dbname=" + database).constData()), &PQfinish);
        if (PQstatus(connection.get()) != CONNECTION_OK)
            throw std::runtime_error("cannot connect to the test PostgreSQL server: " + std::string(PQerrorMessage(connection.get())));
        return connection;
    }

    static void run(PGconn& connection, const QByteArray& sql)
    {
        PGresult* result = PQexec(&connection, sql.constData());
        // Only commands that return no rows pass this check; a SELECT would count as failed. The
        // error text used below belongs to the connection, so it outlives the cleared result.
        const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!done)
            throw std::runtime_error(sql.toStdString() + ": " + PQerrorMessage(&connection));
    }

    void publish(const QString& sourceFile)
    {
        // template0 is the template that accepts an encoding and locale other than its own, so the
        // copy does not depend on how the cluster was set up.
        run(*connect("postgres"),
            "CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'");
        // Set as soon as the database exists, before the schema and rows, so that the destructor
        // drops it even if a later step throws.
        setting_ = QStringLiteral("postgresql:%1 dbname=%2").arg(QString::fromUtf8(server_), QString::fromUtf8(name_));
        const Connection database = connect(name_);
        server::schema::applyPostgresSchema(database.get());
        sqlite3* source = nullptr;
        sqlite3_open_v2(sourceFile.toUtf8().constData(), &source, SQLITE_OPEN_READONLY, nullptr);
        try {
            server::schema::copyRows(source, database.get());
        } catch (...) {
            // The SQLite handle has no owner object, so it is closed by hand on both the failing
            // and the normal path.
            sqlite3_close(source);
            throw;
        }
        sqlite3_close(source);
        // The file wins over the defaults: the report server now lives on this database.
        platform::IniFile registry(platform::ClassRegistry::filePath());
        const QString classId = QString::fromUtf16(kReportServerClassId);
        if (!registry.writeString(classId, QStringLiteral("ProgId"), QString::fromUtf16(kReportServerName))
            || !registry.writeString(classId, QStringLiteral("Biblioteca"), QStringLiteral("KPsListaSrv.dll"))
            || !registry.writeString(classId, QStringLiteral("Parametros"), setting_))
            throw std::runtime_error("cannot write the class registry file");
    }

    QByteArray server_;
    QByteArray name_;
    QString setting_; // empty until the database exists
};

namespace {

QString permissionsOf(const QString& databasePath, const QString& user)
{
    sqlite3* database = nullptr;
    sqlite3_open_v2(databasePath.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    // The user code is bound as a parameter, so quotes in it need no escaping. No matching row, a
    // NULL and an empty text all leave the string empty and lead to the default below.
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
    // SQLite creates a missing file but not its folder.
    QDir(root_.path()).mkpath(QStringLiteral("Datos"));
    server::schema::DemoDataOptions options = demoOptions(seed, scale);
    // Kept from the same options that generate the data, since another call of demoOptions() would
    // make up different credentials.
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
    // This registration serves SQLite as it stands; with PostgreSQL, entries written to the
    // registry file later take its place.
    registerReportServerDefaults();

    const QByteArray backend = qgetenv("VARSEL_TEST_BACKEND");
    if (backend.isEmpty() || backend == "sqlite")
        return;
    if (backend != "postgresql")
        throw std::runtime_error("VARSEL_TEST_BACKEND is sqlite or postgresql, not " + backend.toStdString());
    const QByteArray server = qgetenv("VARSEL_TEST_POSTGRES");
    if (server.isEmpty())
        throw std::runtime_error("VARSEL_TEST_BACKEND=postgresql needs VARSEL_TEST_POSTGRES, the libpq keywords of a "
                                 "PostgreSQL server (scripts/test starts one)");
    // This only chooses a name; no connection is made until the setting is first needed.
    postgres_ = std::make_unique<PostgresCopy>(server);
}

// After this body the members go in reverse order, so the PostgreSQL copy is dropped before the
// suite root and its folder.
DemoServer::~DemoServer()
{
    if (previousLibraryPath_.isEmpty())
        qunsetenv("VARSEL_LIB_PATH");
    else
        qputenv("VARSEL_LIB_PATH", previousLibraryPath_);
}

QString DemoServer::databasePath() const { return root_.filePath(QStringLiteral("Datos/varsel.db")); }

QString DemoServer::backendSetting() const
{
    return postgres_ ? postgres_->setting(databasePath()) : QStringLiteral("sqlite:") + databasePath();
}

QString DemoServer::engineCode() const { return postgres_ ? QStringLiteral("PG") : QStringLiteral("SQLITE"); }

// A user without a demo credential gets an empty string, not an error.
QString DemoServer::credential(const QString& user) const { return credentials_.credentialFor(user).value_or(QString()); }

void DemoServer::launchAs(const QString& user, const QString& credential, const QString& permissions) const
{
    backendSetting(); // on PostgreSQL, the first launch copies the file's rows over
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
    // The order matters: the launch arguments are stored before the component is configured and
    // connected, and the login goes over the connected component.
    launchAs(user, credential(user));
    auto connection = std::make_unique<SDCOMConnection>();
    connection->ConfigurarDesdeSesion();
    connection->setConnected(true);
    ProgramLogin(*connection);
    return connection;
}

} // namespace test_support
