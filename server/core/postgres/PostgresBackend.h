#pragma once
// The backend for many users: a PostgreSQL database, reached through libpq with one login
// role per kind of statement (see server/schema/postgres/roles.sql and grants.sql):
//
// * the clients' reading statements run as the reading role, which may SELECT the report
//   tables and nothing else, in a read-only transaction with a time limit, one statement
//   per request (prepared, so PostgreSQL itself takes no second one), the rows capped;
// * the clients' INSERT, UPDATE and DELETE run as the writing role, which may change the
//   counters only, each in a transaction of its own, on the tables the call names;
// * the server's own statements run as the server's role, which reads the login tables
//   (SV_*) and writes the notes tables.
//
// Every statement runs for the logged-in user of its session (forUser): the transaction
// carries the user's code in the setting varsel.usuario, and the tables' row security
// policies (grants.sql) show and let change only the rows of that user's companies. The
// client's text cannot touch the setting: the translation refuses SET, RESET and every
// function outside its allow-list, set_config among them. Without a user nothing of a
// company is seen.
//
// Every text is in the suite's dialect and is translated first (PostgresDialect.h); what
// the translation refuses never reaches the database. The session's short date format
// sets the transaction's date order. Refusals and failures raise platform::EDatabaseError
// in Spanish. The backend may be used from several threads.

#include "session/Backend.h"
#include "session/QueryLimits.h"

#include "postgres/PostgresSetting.h"

#include <memory>
#include <optional>

namespace server::postgres {

using server::QueryLimits;

class PostgresBackend : public Backend {
public:
    // Connects every role once and checks the database; raises EDatabaseError when it cannot.
    // With a standby, the clients' reading statements run there (its setting may name
    // several hosts, as libpq takes them), but for the ones that must see the latest writes
    // (clientQueryOnPrimary); everything else runs on the primary.
    explicit PostgresBackend(ConnectionSetting setting, const QueryLimits& limits = {},
                             std::optional<ConnectionSetting> standby = std::nullopt);
    // The same database, its connections and limits, for the statements of this user.
    PostgresBackend(const PostgresBackend& database, const QString& user);
    ~PostgresBackend() override;

    QString engineCode() const override;
    QString databaseName() const override;
    QString serverName() const override;

    platform::DataPacket clientQuery(const QString& suiteSql, const std::vector<platform::Param>& params,
                                     const QString& shortDateFormat, qint64 wantedRows) override;
    platform::DataPacket clientQueryOnPrimary(const QString& suiteSql, const std::vector<platform::Param>& params,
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
    std::shared_ptr<Backend> forUser(const QString& user) override;

    struct State; // internal

private:
    std::shared_ptr<State> state_;
    QByteArray user_; // empty: no company's rows
};

// A backend from a "postgresql:" database setting (PostgresSetting.h), with the reading
// statements on the standby of the second setting when it is not empty.
std::shared_ptr<Backend> openPostgresBackend(const QString& setting, const QueryLimits& limits = {},
                                             const QString& standby = QString());

} // namespace server::postgres
