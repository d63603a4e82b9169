/*
 * Runs the suite's SQL on PostgreSQL. Each single call leases a connection from the pool of its
 * role, opens a transaction with the remaining time and the session's date order, sets the acting
 * user, then translates, checks, binds and sends the statement. Reads arrive row by row under the
 * row limits; changes are committed only once the statement has succeeded. A server transaction
 * holds one lease for several statements and puts a savepoint around each write. Backends made for
 * single users share one state: the pools, the catalog and the limits.
 */
#include "postgres/PostgresBackend.h"

#include "postgres/PostgresCatalog.h"
#include "postgres/PostgresConnection.h"
#include "postgres/PostgresDialect.h"
#include "postgres/PostgresReadiness.h"
#include "postgres/PostgresValues.h"

#include "platform/errors/errors.h"
#include "platform/sysinfo/SystemInfo.h"
#include "session/CallScope.h"

#include <libpq-fe.h>

namespace server::postgres {

using platform::DataPacket;
using platform::Param;

namespace {

[[noreturn]] void refuse(const QString& message)
{
    throw platform::EDatabaseError(message);
}

// PostgreSQL knows the orders DMY, MDY and YMD; the format's letters say which.
const char* dateOrder(const QString& shortDateFormat)
{
    // indexOf gives -1 for a missing letter, hence the tests for >= 0 below. With dd/mm/yyyy the
    // positions are day 0, month 3, year 6, which falls through to DMY.
    const qsizetype day = shortDateFormat.indexOf(u'd', 0, Qt::CaseInsensitive);
    const qsizetype month = shortDateFormat.indexOf(u'm', 0, Qt::CaseInsensitive);
    const qsizetype year = shortDateFormat.indexOf(u'y', 0, Qt::CaseInsensitive);
    // The year counts as leading when it stands before both other letters, or when those are
    // missing: yyyy/mm/dd has year 0, month 5, day 8. The order of month and day after it is not
    // looked at.
    if (year >= 0 && (day < 0 || year < day) && (month < 0 || year < month))
        return "YMD";
    // mm/dd/yyyy has month 0 and day 3, so MDY.
    if (month >= 0 && day >= 0 && month < day)
        return "MDY";
    // Also the answer for a format that lacks the day or the month and does not start with the
    // year.
    return "DMY";
}

// UPPER, LOWER and LIKE must treat á, ñ and Ñ as SQLite's suite functions do, which
// PostgreSQL only does on a UTF-8 database whose character type knows those letters.
void checkDatabase(Connection& connection, const QString& name)
{
    // One row with one boolean: the encoding is tested together with both directions of case
    // conversion, because UTF8 with a plain C character type would store the letters and still
    // leave them unchanged in upper and lower.
    const Result result = connection.query(
        "SELECT current_setting('server_encoding') = 'UTF8' AND upper('ñá') = 'ÑÁ' AND lower('ÑÁ') = 'ñá'", {});
    // A boolean arrives in text format as t or f, so the first character decides.
    if (*PQgetvalue(result.get(), 0, 0) != 't')
        refuse(QStringLiteral("La base de datos PostgreSQL %1 debe usar la codificación UTF8 y una configuración "
                              "regional que conozca las letras españolas (LC_CTYPE C.UTF-8 o es_ES.UTF-8).")
                   .arg(name));
}

// Whose companies the transaction's statements reach: the setting lasts until the
// transaction ends, so that the next lease of the connection starts without a user.
void actAs(Connection& connection, const QByteArray& user)
{
    // The name travels as a bound value, so quotes in it cannot change the statement. With the
    // third argument true the setting is local to the transaction, so this must run after the
    // transaction has been opened; outside one it would be gone when this statement ends.
    connection.query("SELECT set_config('varsel.usuario', $1, true)", {user.constData()});
}

} // namespace

// What the backends of one database have in common. The methods throw EDatabaseError through
// refuse for a broken limit.
struct PostgresBackend::State {
    // The members are initialised in the order of their declaration, not of this list. The reader
    // pool already reads standby, setting and limits, so those fields must stay declared above the
    // pools. Each pool is given the whole of maxConnections: the number applies per role, not to
    // the backend together.
    State(ConnectionSetting connectionSetting, const QueryLimits& queryLimits,
          std::optional<ConnectionSetting> standbySetting)
        : setting(std::move(connectionSetting))
        , standby(std::move(standbySetting))
        , limits(queryLimits)
        , readers(standby ? *standby : setting, Role::Reader, static_cast<std::size_t>(limits.maxConnections), canceller)
        , writers(setting, Role::Writer, static_cast<std::size_t>(limits.maxConnections), canceller)
        , server(setting, Role::Server, static_cast<std::size_t>(limits.maxConnections), canceller)
    {
        // With a standby, readers points at the copy, and reads that must see the primary need a
        // pool of their own. Without one, readers is on the primary already and this stays null.
        if (standby)
            primaryReaders = std::make_unique<ConnectionPool>(setting, Role::Reader,
                                                              static_cast<std::size_t>(limits.maxConnections), canceller);
    }

    // The pool for reads that must not come from the standby; without a standby it is the ordinary
    // reader pool.
    ConnectionPool& readersOnPrimary() { return primaryReaders ? *primaryReaders : readers; }

    // A connection of the role for a statement of the user, and the milliseconds the
    // statement has left: waiting for the connection counts against the statement's limit
    // and the call's deadline alike.
    struct Turn {
        ConnectionPool::Lease connection;
        int milliseconds;
    };
    Turn turnOf(Role role, const QByteArray& user, int limitMilliseconds)
    {
        return turnOf(pool(role), user, limitMilliseconds);
    }
    Turn turnOf(ConnectionPool& connections, const QByteArray& user, int limitMilliseconds)
    {
        // The earlier of the two ends wins. With a limit of 30000 ms and a call deadline 10 s
        // away, the end is 10 s from now; if the lease takes 4 s, about 6000 ms remain for the
        // statement.
        const Clock::time_point end =
            std::min(Clock::now() + std::chrono::milliseconds(limitMilliseconds), CallScope::deadline());
        ConnectionPool::Lease connection = connections.acquire(user, end);
        // duration_cast drops the fraction, so 0.9 ms left counts as 0 and is refused below before
        // anything is sent.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left < 1)
            refuse(QStringLiteral("La sentencia superó el tiempo máximo de ejecución permitido (%1 ms).").arg(limitMilliseconds));
        return {std::move(connection), static_cast<int>(left)};
    }

    // Role::Reader means the standby's pool when there is one. Server leaves the switch to the
    // return below, so that each path returns a pool.
    ConnectionPool& pool(Role role)
    {
        switch (role) {
        case Role::Reader: return readers;
        case Role::Writer: return writers;
        case Role::Server: break;
        }
        return server;
    }

    // Turns the suite's SQL into PostgreSQL's, asking the catalog for column kinds on the way.
    // Such a look-up may use the given connection, so no other command may be in progress on it.
    PostgresStatement translate(Connection& connection, const QString& suiteSql, const QString& shortDateFormat,
                                Reach reach)
    {
        // A maximum of zero or less switches the check off. It comes before the translation, so
        // that an overlong text costs no parsing.
        if (limits.maxStatementLength > 0 && suiteSql.size() > limits.maxStatementLength)
            refuse(QStringLiteral("La sentencia SQL es demasiado larga (%1 caracteres; el máximo es %2).")
                       .arg(suiteSql.size())
                       .arg(limits.maxStatementLength));
        dialect::DialectOptions options;
        options.shortDateFormat = shortDateFormat;
        // The lambda holds references to the connection and the reach, so options must not outlive
        // this call.
        options.columnKind = [&](const QString& table, const QString& column) {
            // Within the clients' reach the server's own tables look unknown, so the catalog is
            // not asked about them and their columns get no date treatment.
            if (reach == Reach::ReportTables && table.startsWith(u"SV_", Qt::CaseInsensitive))
                return dialect::ColumnKind::Unknown;
            // The shared pointer keeps the table's entry alive while found points into it.
            const std::shared_ptr<const CatalogTable> info = catalog.byName(connection, table);
            const CatalogColumn* found = info ? info->column(column) : nullptr;
            return found ? found->kind : dialect::ColumnKind::Unknown;
        };
        return translateToPostgres(suiteSql, options, reach);
    }

    // Tells for each result field whether it comes straight from a table column and, if so,
    // whether that column is NOT NULL or part of the key. Fields without such an origin keep the
    // default entry.
    std::vector<PacketBuilder::ColumnOrigin> originsOf(Connection& connection, const PGresult* description)
    {
        std::vector<PacketBuilder::ColumnOrigin> origins(static_cast<std::size_t>(PQnfields(description)));
        for (int i = 0; i < PQnfields(description); ++i) {
            // An expression such as COUNT(*) or A + B has no source table, and libpq reports
            // InvalidOid for it.
            const Oid table = PQftable(description, i);
            if (table == InvalidOid)
                continue;
            // Result fields count from 0, but the column number PQftablecol returns counts from 1
            // within its table.
            const CatalogColumn* column = catalog.byOid(connection, table)->column(PQftablecol(description, i));
            if (column != nullptr)
                origins[static_cast<std::size_t>(i)] = {true, column->notNull, column->keyPosition > 0};
        }
        return origins;
    }

    // One read in a transaction of its own. There is no commit, as the transaction is read-only
    // and has nothing to keep.
    DataPacket query(const QByteArray& user, ConnectionPool& connections, Reach reach, const QString& suiteSql,
                     const std::vector<Param>& params, const QString& shortDateFormat, qint64 wantedRows)
    {
        // The turn is declared before the transaction and so destroyed after it: the transaction
        // ends while the connection is still leased.
        const Turn turn = turnOf(connections, user, limits.maxMilliseconds);
        Connection& connection = *turn.connection;
        Transaction transaction(connection, Transaction::Access::ReadOnly, turn.milliseconds, dateOrder(shortDateFormat));
        actAs(connection, user);
        return read(connection, reach, suiteSql, params, shortDateFormat, wantedRows);
    }

    // One reading statement on a connection whose transaction is open.
    DataPacket read(Connection& connection, Reach reach, const QString& suiteSql, const std::vector<Param>& params,
                    const QString& shortDateFormat, qint64 wantedRows)
    {
        // Translated before anything is sent, since the catalog look-ups may need the connection;
        // the statement's parameter list then decides which values are bound.
        const PostgresStatement statement = translate(connection, suiteSql, shortDateFormat, reach);
        requireReading(statement);
        const BoundParameters bound(statement.parameters, params, limits);
        const int timeLimit = limits.maxMilliseconds;
        PGconn* handle = connection.handle();

        // Prepared first: PostgreSQL takes one statement only, and the description gives
        // the fields' origins before the first row arrives. Sent without waiting, so that
        // a server that does not answer holds the call no longer than its deadline.
        const QByteArray text = statement.sql.toUtf8();
        // A return of 1 only says that the command was handed over. Errors of the SQL itself show
        // in the result collected next, which is why there is no result to pass to fail here.
        if (PQsendPrepare(handle, "", text.constData(), bound.count(), bound.types()) != 1)
            connection.fail(nullptr, timeLimit);
        const Result prepared = connection.collect();
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            connection.fail(prepared.get(), timeLimit);
        if (PQsendDescribePrepared(handle, "") != 1)
            connection.fail(nullptr, timeLimit);
        const Result description = connection.collect();
        if (PQresultStatus(description.get()) != PGRES_COMMAND_OK)
            connection.fail(description.get(), timeLimit);
        // Built from the description alone, so a query without rows still has its columns. The
        // origins must be found now, before the query is sent: a connection carries one command at
        // a time.
        PacketBuilder packet(description.get(), originsOf(connection, description.get()));

        // Sent again in full: a table the catalog had not seen yet costs it a look-up of its
        // own on this connection, which takes the place of the unnamed prepared statement.
        if (PQsendQueryParams(handle, text.constData(), bound.count(), bound.types(), bound.values(), bound.lengths(),
                              bound.formats(), 0) != 1)
            connection.fail(nullptr, timeLimit);
        // Must follow the send directly, before any result is taken. Without it libpq would gather
        // the whole result in memory before the row limits below could act.
        PQsetSingleRowMode(handle);
        // Each row comes as a PGRES_SINGLE_TUPLE result, then one PGRES_TUPLES_OK without rows,
        // then null, which ends the loop.
        for (;;) {
            connection.awaitResult();
            const Result part{PQgetResult(handle)};
            if (!part)
                break;
            const ExecStatusType status = PQresultStatus(part.get());
            if (status == PGRES_TUPLES_OK)
                continue; // the end of the rows
            if (status != PGRES_SINGLE_TUPLE)
                connection.fail(part.get(), timeLimit);
            // Tested when a further row arrives: with wantedRows 50, the 51st row stops the
            // reading and the packet keeps 50. A negative number asks for all rows. This test
            // precedes the one for maxRows, so a caller who wants no more than the maximum gets a
            // shortened answer instead of a refusal.
            if (wantedRows >= 0 && packet.rowCount() >= wantedRows) {
                connection.abandon();
                break;
            }
            // With a maximum of 1000, exactly 1000 rows pass and the 1001st is refused. A negative
            // maximum means no limit.
            if (limits.maxRows >= 0 && packet.rowCount() >= limits.maxRows)
                refuse(QStringLiteral("La consulta devuelve más de %1 filas, el máximo permitido; restrinja la selección.")
                           .arg(limits.maxRows));
            packet.append(part.get(), limits);
        }
        return std::move(packet).take();
    }

    // One change in a transaction of its own, under the time limit for writes. If change throws,
    // commit is not reached and nothing is kept.
    int execute(const QByteArray& user, Role role, Reach reach, const QString& suiteSql,
                const std::vector<Param>& params, const QString& shortDateFormat, const QStringList& writableTables,
                std::vector<qint64>* returned = nullptr)
    {
        const Turn turn = turnOf(role, user, limits.maxWriteMilliseconds);
        Connection& connection = *turn.connection;
        Transaction transaction(connection, Transaction::Access::ReadWrite, turn.milliseconds, dateOrder(shortDateFormat));
        actAs(connection, user);
        const int changed = change(connection, reach, suiteSql, params, shortDateFormat, writableTables, returned);
        transaction.commit();
        return changed;
    }

    // One INSERT, UPDATE or DELETE on a connection whose transaction is open; with
    // RETURNING, the first column of each returned row goes to returned when given.
    int change(Connection& connection, Reach reach, const QString& suiteSql, const std::vector<Param>& params,
               const QString& shortDateFormat, const QStringList& writableTables,
               std::vector<qint64>* returned = nullptr)
    {
        const PostgresStatement statement = translate(connection, suiteSql, shortDateFormat, reach);
        // The statement's kind and its target are checked against the writable tables before
        // anything is sent.
        requireChange(statement, writableTables);
        const BoundParameters bound(statement.parameters, params, limits);
        const int timeLimit = limits.maxWriteMilliseconds;
        PGconn* handle = connection.handle();
        // The temporary UTF-8 text lives until the end of this whole condition, which is enough:
        // libpq copies it into its send buffer during the call.
        if (PQsendQueryParams(handle, statement.sql.toUtf8().constData(), bound.count(), bound.types(), bound.values(),
                              bound.lengths(), bound.formats(), 0) != 1)
            connection.fail(nullptr, timeLimit);
        connection.awaitResult();
        const Result result(PQgetResult(handle));
        // libpq accepts no new command until PQgetResult has returned null. Draining before the
        // status is looked at leaves the connection ready after a failure too, for the rollback to
        // the savepoint.
        while (PGresult* end = PQgetResult(handle)) // nothing follows the one result but its end
            PQclear(end);
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            connection.fail(result.get(), timeLimit);
        // PGRES_TUPLES_OK appears here only for a statement with RETURNING. The values come as
        // text, and a NULL or a text that is no integer becomes 0.
        if (returned != nullptr && status == PGRES_TUPLES_OK) {
            for (int row = 0; row < PQntuples(result.get()); ++row)
                returned->push_back(QByteArray(PQgetvalue(result.get(), row, 0)).toLongLong());
        }
        // PQcmdTuples gives the count of affected rows as text, with RETURNING as well: "3"
        // becomes 3, and an empty text becomes 0.
        return QByteArray(PQcmdTuples(result.get())).toInt();
    }

    // The order of the fields matters twice: the pools are built from the setting, the standby and
    // the limits above them, and are destroyed before the canceller they were given.
    ConnectionSetting setting;
    std::optional<ConnectionSetting> standby;
    QueryLimits limits;
    // One for both databases: the standby is a copy of the primary.
    Catalog catalog;
    Canceller canceller; // before the pools, whose connections it serves
    ConnectionPool readers;
    std::unique_ptr<ConnectionPool> primaryReaders; // only beside a standby
    ConnectionPool writers;
    ConnectionPool server;
};

namespace {

// The server's writes on one connection of its role, each under a savepoint, so that a
// refused one leaves the others standing.
class PostgresServerTransaction : public ServerTransaction {
public:
    // Takes its connection at once and keeps it until the object is destroyed. The time for the
    // transaction is fixed here from what the wait for the connection left, and the user is set
    // once for all its statements.
    PostgresServerTransaction(PostgresBackend::State& state, const QByteArray& user, const QString& shortDateFormat,
                              const QStringList& writableTables)
        : state_(state)
        , turn_(state.turnOf(Role::Server, user, state.limits.maxWriteMilliseconds))
        , transaction_(*turn_.connection, Transaction::Access::ReadWrite, turn_.milliseconds, dateOrder(shortDateFormat))
        , shortDateFormat_(shortDateFormat)
        , writableTables_(writableTables)
    {
        actAs(*turn_.connection, user);
    }

    int execute(const QString& suiteSql, const std::vector<Param>& params) override
    {
        requireOpen();
        // In PostgreSQL a failed statement blocks the whole transaction until it is rolled back,
        // at least to a savepoint.
        connection_.run("SAVEPOINT one_write");
        try {
            const int changed = state_.change(connection_, Reach::AllTables, suiteSql, params, shortDateFormat_,
                                              writableTables_);
            // Releasing keeps the change as part of the transaction and removes the savepoint, so
            // that they do not pile up over many writes.
            connection_.run("RELEASE one_write");
            return changed;
        } catch (const platform::EDatabaseError&) {
            try {
                // ROLLBACK TO undoes the write but leaves the savepoint itself standing, hence the
                // RELEASE after it. If even this fails, the earlier writes cannot be relied on and
                // the transaction counts as lost.
                connection_.run("ROLLBACK TO one_write; RELEASE one_write");
            } catch (const platform::EDatabaseError&) {
                lost_ = true;
            }
            // The inner handler has ended by now, so this rethrows the error of the write, not
            // that of the rollback.
            throw;
        }
    }

    // Reads without a savepoint and asks for all rows, within maxRows. Any database error ends the
    // use of this transaction, including a refusal raised before the statement was sent.
    DataPacket query(const QString& suiteSql, const std::vector<Param>& params) override
    {
        requireOpen();
        try {
            return state_.read(connection_, Reach::AllTables, suiteSql, params, shortDateFormat_, -1);
        } catch (const platform::EDatabaseError&) {
            lost_ = true; // a failed statement outside a savepoint ends the transaction
            throw;
        }
    }

    void commit() override
    {
        // PostgreSQL answers a COMMIT of a failed transaction with a rollback and no error, so a
        // lost one must be stopped here or its changes would seem saved.
        requireOpen();
        transaction_.commit();
    }

private:
    void requireOpen() const
    {
        // Called first by each operation. A broken connection raises DatabaseUnavailable, so that
        // the caller can tell a call worth repeating from one that failed for its own reasons.
        if (!lost_)
            return;
        // Lost with its connection: the whole call may be sent again, here or elsewhere.
        if (PQstatus(connection_.handle()) != CONNECTION_OK)
            throw DatabaseUnavailable(QStringLiteral("Se perdió la conexión con la base de datos; vuelva a intentarlo en "
                                                     "unos momentos."));
        refuse(QStringLiteral("La transacción se perdió por un error anterior: no se guardó ningún cambio."));
    }

    // Borrowed, not shared: the state must outlive this object.
    PostgresBackend::State& state_;
    // The lease comes before connection_ and transaction_, which are initialised from it, and is
    // given back after the transaction has ended.
    const PostgresBackend::State::Turn turn_;
    Connection& connection_ = *turn_.connection;
    Transaction transaction_;
    QString shortDateFormat_;
    QStringList writableTables_;
    bool lost_ = false;
};

} // namespace

// Opens the shared state and tests the primary database, so a backend that exists has passed both
// checks.
PostgresBackend::PostgresBackend(ConnectionSetting setting, const QueryLimits& limits,
                                 std::optional<ConnectionSetting> standby)
    : state_(std::make_shared<State>(std::move(setting), limits, std::move(standby)))
{
    // The temporary turn lives until the end of this statement: the lease lasts for the check and
    // is then given back.
    checkDatabase(*state_->turnOf(Role::Server, user_, state_->limits.maxMilliseconds).connection, databaseName());
    // Refused at once, not at the first login: a database without its privileges or its
    // row security would fail every call, or answer what it must not.
    if (const QStringList missing = missingForService(state_->setting); !missing.isEmpty())
        refuse(QStringLiteral("La base de datos PostgreSQL %1 no está lista para el servidor: %2.")
                   .arg(databaseName(), missing.join(QStringLiteral("; "))));
}

// Copies the pointer to the state and not the state: no new pools are made and the checks of the
// other constructor are not repeated.
PostgresBackend::PostgresBackend(const PostgresBackend& database, const QString& user)
    : state_(database.state_), user_(user.toUtf8())
{
}

PostgresBackend::~PostgresBackend() = default;

QString PostgresBackend::engineCode() const
{
    return QStringLiteral("PG");
}

QString PostgresBackend::databaseName() const
{
    return state_->setting.value("dbname");
}

QString PostgresBackend::serverName() const
{
    // No host, or a socket folder: the server runs on this computer.
    const QString host = state_->setting.value("host").section(u',', 0, 0);
    // libpq allows a list of hosts: "db1,db2" is reported as db1. A host such as
    // /var/run/postgresql is a socket folder and gives this computer's name.
    return host.isEmpty() || host.startsWith(u'/') ? platform::computerName() : host;
}

// Reads from the standby when there is one, whose data may lag a little behind the primary.
DataPacket PostgresBackend::clientQuery(const QString& suiteSql, const std::vector<Param>& params,
                                        const QString& shortDateFormat, qint64 wantedRows)
{
    return state_->query(user_, state_->readers, Reach::ReportTables, suiteSql, params, shortDateFormat, wantedRows);
}

// For reads that must see what was just written, which a standby may not have replayed yet.
DataPacket PostgresBackend::clientQueryOnPrimary(const QString& suiteSql, const std::vector<Param>& params,
                                                 const QString& shortDateFormat, qint64 wantedRows)
{
    return state_->query(user_, state_->readersOnPrimary(), Reach::ReportTables, suiteSql, params, shortDateFormat,
                         wantedRows);
}

int PostgresBackend::clientExecute(const QString& suiteSql, const std::vector<Param>& params,
                                   const QString& shortDateFormat, const QStringList& writableTables)
{
    return state_->execute(user_, Role::Writer, Reach::ReportTables, suiteSql, params, shortDateFormat, writableTables);
}

// Runs in the server role's pool, on the primary even beside a standby, and may reach the server's
// own tables. The -1 asks for all rows, though maxRows still applies.
DataPacket PostgresBackend::serverQuery(const QString& suiteSql, const std::vector<Param>& params,
                                        const QString& shortDateFormat)
{
    return state_->query(user_, state_->server, Reach::AllTables, suiteSql, params, shortDateFormat, -1);
}

int PostgresBackend::serverExecute(const QString& suiteSql, const std::vector<Param>& params,
                                   const QString& shortDateFormat, const QStringList& writableTables)
{
    return state_->execute(user_, Role::Server, Reach::AllTables, suiteSql, params, shortDateFormat, writableTables);
}

// The numbers are handed out only after the commit: if it fails, the exception leaves and the
// local list goes with it.
std::vector<qint64> PostgresBackend::executeReturning(const QString& suiteSql, const std::vector<Param>& params,
                                                      const QString& shortDateFormat, const QStringList& writableTables)
{
    std::vector<qint64> returned;
    state_->execute(user_, Role::Writer, Reach::ReportTables, suiteSql, params, shortDateFormat, writableTables,
                    &returned);
    return returned;
}

std::unique_ptr<ServerTransaction> PostgresBackend::beginServerTransaction(const QString& shortDateFormat,
                                                                           const QStringList& writableTables)
{
    return std::make_unique<PostgresServerTransaction>(*state_, user_, shortDateFormat, writableTables);
}

QStringList PostgresBackend::primaryKey(const QString& table)
{
    // As for the clients, the server's own tables have no key to offer.
    if (table.startsWith(u"SV_", Qt::CaseInsensitive))
        return {};
    // Only the catalog is asked, so there is no transaction and no acting user. An unknown table
    // gives an empty list, as a table without a key would.
    const State::Turn turn = state_->turnOf(Role::Server, user_, state_->limits.maxMilliseconds);
    const std::shared_ptr<const CatalogTable> info = state_->catalog.byName(*turn.connection, table);
    return info ? info->primaryKey() : QStringList();
}

std::shared_ptr<Backend> PostgresBackend::forUser(const QString& user)
{
    return std::make_shared<PostgresBackend>(*this, user);
}

// An empty standby means none, and the clients' reads then go to the primary. The constructor
// connects and checks at once, so a database that cannot serve makes this call throw.
std::shared_ptr<Backend> openPostgresBackend(const QString& setting, const QueryLimits& limits, const QString& standby)
{
    std::optional<ConnectionSetting> standbySetting;
    if (!standby.isEmpty())
        standbySetting = parseSetting(standby);
    return std::make_shared<PostgresBackend>(parseSetting(setting), limits, std::move(standbySetting));
}

} // namespace server::postgres
