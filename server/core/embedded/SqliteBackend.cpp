#include "embedded/SqliteBackend.h"

#include "platform/errors/errors.h"
#include "platform/paths/SuitePaths.h"
#include "platform/sysinfo/SystemInfo.h"
#include "postgres/PostgresBackend.h"

#include "schema/Schema.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <memory>

namespace server {

namespace {

// The server's own tables: credentials, login settings and the keys of stored applies.
const QStringList kServerTables = {QStringLiteral("SV_USUAR"), QStringLiteral("SV_PARAM"), QStringLiteral("SV_APLIC")};

// A connection that only reads still gives a database in WAL mode its -wal and -shm files,
// and leaves them. Where there is no -wal file the main file is the whole database, and it
// is read as it lies (immutable: no locks, nothing made beside it); where there is one, a
// program has the database open and the files are there already.
int openForReading(const QString& path, sqlite3** database)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    const bool inUse = QFileInfo::exists(file + QStringLiteral("-wal"));
    // toEncoded percent-encodes the path, so a "?" or "#" in a file name is not taken for the
    // start of the URI's parameters: "a?b.db" is sent as "a%3Fb.db", followed by the real
    // "?mode=ro".
    const QByteArray uri =
        QUrl::fromLocalFile(file).toEncoded() + (inUse ? QByteArray("?mode=ro") : QByteArray("?mode=ro&immutable=1"));
    // Without SQLITE_OPEN_URI the whole string could be taken for a plain file name, and mode and
    // immutable would have no effect.
    return sqlite3_open_v2(uri.constData(), database, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
}

// The file must be a database of ours before anything writes to it (the writing
// connection switches it to WAL): it is read first, on a connection that cannot write.
const QString& suiteDatabase(const QString& path)
{
    // isFile is false for a directory as well as for a missing path, so both end with this
    // message.
    if (!QFileInfo(path).isFile())
        throw platform::EDatabaseError(
            QStringLiteral("No existe la base de datos %1. Créela con varsel-demodata.").arg(path));
    sqlite3* database = nullptr;
    const int rc = openForReading(path, &database);
    // SQLite usually hands back a connection even when opening fails, so the closer is set up
    // before rc is looked at. It closes the connection on every way out, and on success before the
    // writing databases are constructed.
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(database, &sqlite3_close);
    QString missing;
    try {
        // SQLite does not read the file's header until first use, so a file of another format can
        // open with SQLITE_OK and fail only in the schema check below. Both failures are raised
        // inside the try and get the same message with the path.
        if (rc != SQLITE_OK)
            throw platform::EDatabaseError(QString::fromUtf8(sqlite3_errstr(rc)));
        missing = schema::missingSchemaPart(database);
    } catch (const platform::EDatabaseError& error) {
        throw platform::EDatabaseError(
            QStringLiteral("El archivo %1 no es una base de datos SQLite (%2): no se abre ni se modifica.")
                .arg(path, error.message()));
    }
    // This check stands outside the try: inside it, the catch would wrap the message again and
    // call a valid SQLite file no SQLite database.
    if (!missing.isEmpty())
        throw platform::EDatabaseError(
            QStringLiteral("La base de datos %1 no es una base de datos de VarseL (%2): no se abre ni se modifica.")
                .arg(path, missing));
    return path;
}

SessionDateFormat session(const QString& shortDateFormat)
{
    SessionDateFormat format;
    format.shortDateFormat = shortDateFormat;
    return format;
}

// Keeps the date format and limits given at the start, so every statement of the transaction is
// translated and bounded alike. Nothing is committed until the caller calls commit.
class SqliteServerTransaction : public ServerTransaction {
public:
    SqliteServerTransaction(SqliteDatabase& database, const QString& shortDateFormat, const QStringList& writableTables,
                            const QueryLimits& limits)
        : transaction_(database, writableTables, limits), session_(session(shortDateFormat)), limits_(limits)
    {
    }

    int execute(const QString& suiteSql, const std::vector<platform::Param>& params) override
    {
        return transaction_.executeSuite(suiteSql, params, session_, limits_);
    }

    platform::DataPacket query(const QString& suiteSql, const std::vector<platform::Param>& params) override
    {
        return transaction_.querySuite(suiteSql, params, session_, limits_);
    }

    void commit() override { transaction_.commit(); }

private:
    SqliteDatabase::WriteTransaction transaction_;
    SessionDateFormat session_;
    QueryLimits limits_;
};

} // namespace

SqliteBackend::Databases::Databases(const QString& path) : clients(suiteDatabase(path)), server(path)
{
    clients.setUnreadableTables(kServerTables);
    // As on PostgreSQL: every user's name and address is for all to see, a mailbox
    // password only for its own user.
    clients.keepColumnToItsUser(QStringLiteral("GN_USUAR"), QStringLiteral("PAS_MBOX"), QStringLiteral("COD_USUA"));
    // The file has no company boundary, but a private note is its author's alone, and
    // attachments and employee links are their note's (as the policies of grants.sql).
    const auto noteOfUser = [](const char* alias) {
        return QStringLiteral("varsel_usuario() <> '' AND (upper(%1.TIP_ALER) = 'G' OR "
                              "upper(rtrim(%1.USU_NOTA)) = upper(varsel_usuario()))")
            .arg(QLatin1String(alias));
    };
    clients.keepRowsToTheirUser(QStringLiteral("GN_NOTAS"), noteOfUser("t"));
    for (const QString& table : {QStringLiteral("GN_NFILE"), QStringLiteral("GN_CONOT")})
        clients.keepRowsToTheirUser(table, QStringLiteral("EXISTS (SELECT 1 FROM main.GN_NOTAS n WHERE n.FOR_NOTA = "
                                                          "t.FOR_NOTA AND n.RMT_NOTA = t.RMT_NOTA AND %1)")
                                               .arg(noteOfUser("n")));
    // Numbering a note sees every note's number, as on PostgreSQL.
    server.addView(QStringLiteral("VARSEL_NUMEROS_NOTA"), QStringLiteral("SELECT FOR_NOTA, RMT_NOTA FROM main.GN_NOTAS"));
}

SqliteBackend::SqliteBackend(const QString& path, const QueryLimits& limits)
    : path_(path)
    , limits_(limits)
    , databases_(std::make_shared<Databases>(path))
{
}

// Copies the shared_ptr, not the databases, so the file is neither checked nor opened again, and
// the databases live as long as the last backend that holds them.
SqliteBackend::SqliteBackend(const SqliteBackend& shared, QString user)
    : path_(shared.path_)
    , limits_(shared.limits_)
    , databases_(shared.databases_)
    , user_(std::move(user))
{
}

QString SqliteBackend::engineCode() const
{
    return QStringLiteral("SQLITE");
}

QString SqliteBackend::databaseName() const
{
    // Only the last suffix is dropped: "data/suite.2024.db" gives "suite.2024".
    return QFileInfo(path_).completeBaseName();
}

QString SqliteBackend::serverName() const
{
    return platform::computerName();
}

platform::DataPacket SqliteBackend::clientQuery(const QString& suiteSql, const std::vector<platform::Param>& params,
                                                const QString& shortDateFormat, qint64 wantedRows)
{
    return databases_->clients.querySuite(suiteSql, params, session(shortDateFormat), limits_, wantedRows, user_);
}

int SqliteBackend::clientExecute(const QString& suiteSql, const std::vector<platform::Param>& params,
                                 const QString& shortDateFormat, const QStringList& writableTables)
{
    return databases_->clients.executeSuite(suiteSql, params, session(shortDateFormat), writableTables, limits_);
}

platform::DataPacket SqliteBackend::serverQuery(const QString& suiteSql, const std::vector<platform::Param>& params,
                                                const QString& shortDateFormat)
{
    return databases_->server.querySuite(suiteSql, params, session(shortDateFormat), limits_);
}

int SqliteBackend::serverExecute(const QString& suiteSql, const std::vector<platform::Param>& params,
                                 const QString& shortDateFormat, const QStringList& writableTables)
{
    return databases_->server.executeSuite(suiteSql, params, session(shortDateFormat), writableTables, limits_);
}

std::vector<qint64> SqliteBackend::executeReturning(const QString& suiteSql, const std::vector<platform::Param>& params,
                                                    const QString& shortDateFormat, const QStringList& writableTables)
{
    std::vector<qint64> returned;
    SqliteDatabase::WriteTransaction transaction(databases_->clients, writableTables, limits_);
    // If the statement throws, commit is not reached and the caller gets no values.
    transaction.executeSuite(suiteSql, params, session(shortDateFormat), limits_, &returned);
    transaction.commit();
    return returned;
}

std::unique_ptr<ServerTransaction> SqliteBackend::beginServerTransaction(const QString& shortDateFormat,
                                                                         const QStringList& writableTables)
{
    return std::make_unique<SqliteServerTransaction>(databases_->server, shortDateFormat, writableTables, limits_);
}

QStringList SqliteBackend::primaryKey(const QString& table)
{
    return databases_->clients.primaryKey(table);
}

std::shared_ptr<Backend> SqliteBackend::forUser(const QString& user)
{
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<Backend>(new SqliteBackend(*this, user));
}

std::shared_ptr<Backend> openBackend(const QString& setting, const QueryLimits& limits, const QString& standby)
{
    if (postgres::isPostgresSetting(setting))
        return postgres::openPostgresBackend(setting, limits, standby);
    if (!standby.isEmpty())
        throw platform::EDatabaseError(QStringLiteral("Solo una base de datos PostgreSQL puede leer en una réplica."));
    const QString prefix = QStringLiteral("sqlite:");
    if (!setting.startsWith(prefix, Qt::CaseInsensitive))
        throw platform::EDatabaseError(QStringLiteral("Base de datos no soportada: %1").arg(setting));
    // Through the links to it, the file the user named: a program that serves it from a
    // suite root of its own (varsel-batch --db) links it there, and a message names it as
    // the user knows it, never by a temporary path he never gave.
    const QFileInfo file(platform::resolveSuitePath(setting.mid(prefix.size()).trimmed()));
    return std::make_shared<SqliteBackend>(file.exists() ? file.canonicalFilePath() : file.filePath(), limits);
}

} // namespace server
