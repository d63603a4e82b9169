#pragma once
// A database behind the application server. Two kinds of statements reach it:
//
// * the client's, in the suite's dialect, which are not trusted: the backend translates
//   them for its engine, runs one statement per text, reads through a read-only path that
//   cannot see the server's own tables (SV_*), and changes only the tables a call names;
// * the server's own, fixed in its code with bound parameters, which may read its own
//   tables.
//
// Refusals and failures raise platform::EDatabaseError with the reason.

#include "platform/com/DataPacket.h"
#include "platform/errors/errors.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace server {

// The database could not be reached: the connection broke, or none of the setting's
// servers took one (a primary stopped, a standby not promoted yet). A moment later the
// same call may succeed, here or on another server: a reading call is simply asked again;
// a change may have been stored if the connection broke at its commit.
class DatabaseUnavailable : public platform::EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// The server's own writes as one transaction. Each write runs under a savepoint of its
// own: one that fails is undone alone and raises EDatabaseError, the others stay. Nothing
// is stored before commit(); an object destroyed without it (or a process that dies
// first) leaves the database as it was. A transaction the database lost on the way (the
// connection, the disk) refuses every later write and its commit.
class ServerTransaction {
public:
    virtual ~ServerTransaction() = default;
    // One statement in the dialect; the count of rows it changed.
    virtual int execute(const QString& suiteSql, const std::vector<platform::Param>& params) = 0;
    // A reading statement in the dialect that sees the writes before it.
    virtual platform::DataPacket query(const QString& suiteSql, const std::vector<platform::Param>& params) = 0;
    virtual void commit() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // The engine code of the login answer ("PG", ...), the database and its server.
    virtual QString engineCode() const = 0;
    virtual QString databaseName() const = 0;
    virtual QString serverName() const = 0;

    // A client's reading statement; wantedRows >= 0 stops after that many rows.
    virtual platform::DataPacket clientQuery(const QString& suiteSql, const std::vector<platform::Param>& params,
                                             const QString& shortDateFormat, qint64 wantedRows) = 0;
    // The same, where the rows must include every write committed before: on the primary
    // database when reading statements otherwise go to a standby.
    virtual platform::DataPacket clientQueryOnPrimary(const QString& suiteSql, const std::vector<platform::Param>& params,
                                                      const QString& shortDateFormat, qint64 wantedRows)
    {
        return clientQuery(suiteSql, params, shortDateFormat, wantedRows);
    }
    // A client's INSERT, UPDATE or DELETE, allowed on writableTables only.
    virtual int clientExecute(const QString& suiteSql, const std::vector<platform::Param>& params,
                              const QString& shortDateFormat, const QStringList& writableTables) = 0;

    // The server's own statements, in the dialect too, so that one text serves every engine.
    virtual platform::DataPacket serverQuery(const QString& suiteSql, const std::vector<platform::Param>& params,
                                             const QString& shortDateFormat) = 0;
    // One statement in a transaction of its own; the count of rows it changed.
    virtual int serverExecute(const QString& suiteSql, const std::vector<platform::Param>& params,
                              const QString& shortDateFormat, const QStringList& writableTables) = 0;

    // One of the server's own UPDATE ... RETURNING statements, in a transaction of its own,
    // with a client's reach (writableTables only; where the engine keeps the companies
    // apart, the user's companies only): the first returned column of each changed row, as
    // integers. Numbers handed out this way cannot be handed out twice.
    virtual std::vector<qint64> executeReturning(const QString& suiteSql, const std::vector<platform::Param>& params,
                                                 const QString& shortDateFormat, const QStringList& writableTables) = 0;

    // A transaction for several of the server's writes, on writableTables only, with the
    // session's date format.
    virtual std::unique_ptr<ServerTransaction> beginServerTransaction(const QString& shortDateFormat,
                                                                      const QStringList& writableTables) = 0;

    // The primary-key columns of a table, in key order.
    virtual QStringList primaryKey(const QString& table) = 0;

    // The same database for the statements of one logged-in user. Where the engine keeps
    // the companies apart, every statement through it sees and changes only the rows of
    // that user's companies (GN_UEMPR), whatever its text; the embedded file has no such
    // boundary, since whoever runs it holds the file. On every engine a mailbox password
    // (GN_USUAR.PAS_MBOX) reads as NULL but in the user's own row.
    virtual std::shared_ptr<Backend> forUser(const QString& user) = 0;
};

} // namespace server
