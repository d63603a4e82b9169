#include "embedded/SqliteBackend.h"

#include "platform/errors/errors.h"
#include "platform/paths/SuitePaths.h"
#include "platform/sysinfo/SystemInfo.h"
#include "postgres/PostgresBackend.h"

#include <QFileInfo>

namespace server {

namespace {

// The server's own tables: credentials and login settings.
const QStringList kServerTables = {QStringLiteral("SV_USUAR"), QStringLiteral("SV_PARAM")};

const QString& existingFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw platform::EDatabaseError(
            QStringLiteral("No existe la base de datos %1. Créela con varsel-demodata.").arg(path));
    return path;
}

SessionDateFormat session(const QString& shortDateFormat)
{
    SessionDateFormat format;
    format.shortDateFormat = shortDateFormat;
    return format;
}

} // namespace

SqliteBackend::SqliteBackend(const QString& path, const QueryLimits& limits)
    : path_(path)
    , limits_(limits)
    , clients_(existingFile(path))
    , server_(path)
{
    clients_.setUnreadableTables(kServerTables);
}

QString SqliteBackend::engineCode() const
{
    return QStringLiteral("SQLITE");
}

QString SqliteBackend::databaseName() const
{
    return QFileInfo(path_).completeBaseName();
}

QString SqliteBackend::serverName() const
{
    return platform::computerName();
}

platform::DataPacket SqliteBackend::clientQuery(const QString& suiteSql, const std::vector<platform::Param>& params,
                                                const QString& shortDateFormat, qint64 wantedRows)
{
    return clients_.querySuite(suiteSql, params, session(shortDateFormat), limits_, wantedRows);
}

int SqliteBackend::clientExecute(const QString& suiteSql, const std::vector<platform::Param>& params,
                                 const QString& shortDateFormat, const QStringList& writableTables)
{
    return clients_.executeSuite(suiteSql, params, session(shortDateFormat), writableTables, limits_);
}

platform::DataPacket SqliteBackend::serverQuery(const QString& suiteSql, const std::vector<platform::Param>& params,
                                                const QString& shortDateFormat)
{
    return server_.querySuite(suiteSql, params, session(shortDateFormat), limits_);
}

int SqliteBackend::serverExecute(const QString& suiteSql, const std::vector<platform::Param>& params,
                                 const QString& shortDateFormat, const QStringList& writableTables)
{
    return server_.executeSuite(suiteSql, params, session(shortDateFormat), writableTables, limits_);
}

QStringList SqliteBackend::primaryKey(const QString& table)
{
    return clients_.primaryKey(table);
}

std::shared_ptr<Backend> openBackend(const QString& setting, const QueryLimits& limits)
{
    if (postgres::isPostgresSetting(setting))
        return postgres::openPostgresBackend(setting, limits);
    const QString prefix = QStringLiteral("sqlite:");
    if (!setting.startsWith(prefix, Qt::CaseInsensitive))
        throw platform::EDatabaseError(QStringLiteral("Base de datos no soportada: %1").arg(setting));
    return std::make_shared<SqliteBackend>(platform::resolveSuitePath(setting.mid(prefix.size()).trimmed()), limits);
}

} // namespace server
