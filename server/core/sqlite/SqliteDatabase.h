#pragma once
// The server's SQLite backend. The statements it runs come from the client and are not
// trusted, so the database is opened with two connections that guard themselves:
//
// * a reading connection, opened read-only, whose authorizer lets through SELECT, reading
//   tables (but never SQLite's own sqlite_* / pragma_* tables, nor the tables declared
//   unreadable) and calls of the functions of an allow-list; ATTACH, DETACH, PRAGMA,
//   writes, DDL and transactions are refused while the statement is prepared;
// * a writing connection (WAL journal, synchronous=FULL) whose authorizer allows
//   INSERT, UPDATE and DELETE only on the tables each call names, and nothing else that
//   changes the database. Every execute runs in its own transaction: a refused or failed
//   statement leaves nothing written. A WriteTransaction holds several writes together.
//
// Both connections are defensive (SQLITE_DBCONFIG_DEFENSIVE on, TRUSTED_SCHEMA off,
// no attached databases) and carry the suite's text functions: UPPER and LOWER know every
// Unicode letter (á -> Á, ñ -> Ñ), and LIKE is case-sensitive with % and _ counting
// characters, not bytes, as PostgreSQL does.
//
// query() and execute() take SQLite SQL. The suite's dialect (double-quoted constants,
// *=, dates in the session format) is translated by querySuite() and executeSuite(),
// which run server::dialect::translate with this database's column types first.
//
// Refusals and failures raise platform::EDatabaseError with a Spanish message. The object
// may be used from several threads; the calls on each connection are serialised.

#include "dialect/SuiteDialect.h"
#include "session/QueryLimits.h"

#include "platform/com/DataPacket.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;

namespace server {

// The session settings the dialect translation needs.
struct SessionDateFormat {
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QChar dateSeparator; // null: the separator the format writes
};

class SqliteDatabase {
public:
    // Opens an existing database file; raises EDatabaseError when it cannot.
    explicit SqliteDatabase(const QString& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    const QString& path() const { return path_; }

    // Tables no statement may read, such as the users table with its password hashes
    // (names compared without regard to case). Replaces the previous list.
    void setUnreadableTables(const QStringList& tables);

    // A column each user may read in his own row only, such as a mailbox password: the
    // clients' statements read the table through a view of the same name that shows the
    // column where ownerColumn equals (without regard to case) the user a query is run
    // for, and NULL elsewhere; the column itself, past the view, is refused to them. One
    // such column per database.
    void keepColumnToItsUser(const QString& table, const QString& column, const QString& ownerColumn);

    // Rows each user may read, such as another user's private notes: the clients'
    // statements read the table through a view of the same name that shows only the rows
    // where condition holds (a condition on the table's columns as t.COLUMN and on
    // varsel_usuario(), the user a query is run for); the table itself, past the view, is
    // refused to them.
    void keepRowsToTheirUser(const QString& table, const QString& condition);

    // A view of the server's own, in this object's connections only, never in the file.
    void addView(const QString& name, const QString& select);

    // Runs one reading statement with its named parameters. Fields get their types from
    // the declared column types (CHAR(n)/VARCHAR(n) String n, SMALLINT, INTEGER, BIGINT,
    // FLOAT/DOUBLE PRECISION/NUMERIC Float, DATE, DATETIME, TIME, TEXT Memo, BLOB,
    // BOOLEAN); an expression gets its type from its values. A column of a table is
    // required when it is NOT NULL and key when it is part of the primary key. Dates come
    // as Date variants, NULL as Null. wantedRows >= 0 stops quietly after that many rows
    // (the client asked for no more); more rows than limits.maxRows is an error.
    // user: whose own row the columns kept to their user show.
    platform::DataPacket query(const QString& sql, const std::vector<platform::Param>& params,
                               const QueryLimits& limits = {}, qint64 wantedRows = -1, const QString& user = {});

    // Runs one INSERT, UPDATE or DELETE (with its named parameters) in a transaction on
    // the writing connection; allowedTables are the only tables it may change. Returns the
    // number of rows changed.
    int execute(const QString& sql, const std::vector<platform::Param>& params,
                const QStringList& allowedTables, const QueryLimits& limits = {});

    // Several writes as one transaction on the writing connection, which it keeps for its
    // whole life (other writes wait for it); allowedTables are the only tables they may
    // change. Each write runs under a savepoint of its own: one that fails raises with
    // only itself undone. Nothing is stored before commit(); destroyed without it, the
    // transaction is rolled back. When SQLite itself ended the transaction on a failure
    // (a full disk, an I/O error), every later write and the commit raise.
    class WriteTransaction {
    public:
        WriteTransaction(SqliteDatabase& database, const QStringList& allowedTables, const QueryLimits& limits);
        ~WriteTransaction();
        WriteTransaction(const WriteTransaction&) = delete;
        WriteTransaction& operator=(const WriteTransaction&) = delete;

        // A statement with RETURNING leaves the integer of the first column of each row it
        // returns in returned, when given.
        int execute(const QString& sql, const std::vector<platform::Param>& params, const QueryLimits& limits = {},
                    std::vector<qint64>* returned = nullptr);
        int executeSuite(const QString& suiteSql, const std::vector<platform::Param>& params,
                         const SessionDateFormat& session, const QueryLimits& limits = {},
                         std::vector<qint64>* returned = nullptr);
        // A reading statement that sees this transaction's writes.
        platform::DataPacket querySuite(const QString& suiteSql, const std::vector<platform::Param>& params,
                                        const SessionDateFormat& session, const QueryLimits& limits = {});
        void commit();

    private:
        void requireOpen() const;

        SqliteDatabase& database_;
        std::unique_lock<std::mutex> lock_;
        bool open_ = true;
        bool lost_ = false;
    };

    // The same for a text in the suite's dialect.
    platform::DataPacket querySuite(const QString& suiteSql, const std::vector<platform::Param>& params,
                                    const SessionDateFormat& session, const QueryLimits& limits = {},
                                    qint64 wantedRows = -1, const QString& user = {});
    int executeSuite(const QString& suiteSql, const std::vector<platform::Param>& params,
                     const SessionDateFormat& session, const QStringList& allowedTables,
                     const QueryLimits& limits = {});

    // The translation querySuite() runs, for callers that want to see or keep it.
    dialect::Translation translate(const QString& suiteSql, const SessionDateFormat& session);

    // The primary-key columns of a readable table, in column order; empty for a table
    // without one or that cannot be read.
    QStringList primaryKey(const QString& table);

    // The kind of table.column from its declared type; answers the translator.
    dialect::ColumnKind columnKind(const QString& table, const QString& column);

    struct Connection; // internal

private:
    // Raises EDatabaseError where a client's statement names a table kept to its users
    // past their view.
    void refuseTablesPastTheirViews(const std::vector<dialect::Token>& tokens);
    // A step of setting the connections up: run on the reading one now, on the writing
    // one now or when the first write opens it.
    void configure(const std::function<void(Connection&)>& step);
    // The writing connection, opened by the first write.
    Connection& openedWriter(const QueryLimits& limits);
    // query() on a connection whose lock the caller holds.
    platform::DataPacket queryOn(Connection& c, const QString& sql, const std::vector<platform::Param>& params,
                                 const QueryLimits& limits, qint64 wantedRows);

    QString path_;
    std::unique_ptr<Connection> reader_;
    std::unique_ptr<Connection> writer_;
    std::vector<std::function<void(Connection&)>> writerSetup_;
    std::mutex kindsMutex_;
    QHash<QString, dialect::ColumnKind> kinds_;
};

} // namespace server
