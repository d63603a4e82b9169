#pragma once
// The embedded backend: one SQLite file, reached through two guarded databases: one for
// the clients' statements, which cannot see the server's own tables, and one for the
// server's fixed statements.

#include "session/Backend.h"
#include "sqlite/SqliteDatabase.h"

#include <memory>

namespace server {

class SqliteBackend : public Backend {
public:
    // Raises EDatabaseError when the file does not exist or is not a database.
    explicit SqliteBackend(const QString& path, const QueryLimits& limits = {});

    QString engineCode() const override;
    QString databaseName() const override;
    QString serverName() const override;

    platform::DataPacket clientQuery(const QString& suiteSql, const std::vector<platform::Param>& params,
                                     const QString& shortDateFormat, qint64 wantedRows) override;
    int clientExecute(const QString& suiteSql, const std::vector<platform::Param>& params,
                      const QString& shortDateFormat, const QStringList& writableTables) override;
    platform::DataPacket serverQuery(const QString& suiteSql, const std::vector<platform::Param>& params,
                                     const QString& shortDateFormat) override;
    int serverExecute(const QString& suiteSql, const std::vector<platform::Param>& params,
                      const QString& shortDateFormat, const QStringList& writableTables) override;
    std::vector<qint64> executeReturning(const QString& suiteSql, const std::vector<platform::Param>& params,
                                         const QString& shortDateFormat, const QStringList& writableTables) override;
    std::unique_ptr<ServerTransaction> beginServerTransaction(const QString& shortDateFormat,
                                                              const QStringList& writableTables) override;
    QStringList primaryKey(const QString& table) override;

    // The same databases for the statements of one user: the file has no company
    // boundary, but a column kept to its user (a mailbox password) shows that user's only.
    std::shared_ptr<Backend> forUser(const QString& user) override;

private:
    struct Databases {
        explicit Databases(const QString& path);
        SqliteDatabase clients;
        SqliteDatabase server;
    };
    SqliteBackend(const SqliteBackend& shared, QString user);

    QString path_;
    QueryLimits limits_;
    std::shared_ptr<Databases> databases_;
    QString user_;
};

// A backend from a database setting: "sqlite:FILE", the file given as a suite path or a
// plain one, or "postgresql:..." (postgres/PostgresSetting.h). Raises EDatabaseError for
// any other setting. Every statement of the backend runs within the limits. A standby
// setting (PostgreSQL only) takes the clients' reading statements.
std::shared_ptr<Backend> openBackend(const QString& setting, const QueryLimits& limits = {},
                                     const QString& standby = QString());

} // namespace server
