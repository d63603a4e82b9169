/*
 * Runs SQL over libpq on connections that are pooled per role and shared fairly between users. A
 * caller leases a connection from ConnectionPool, opens a Transaction on it, sends statements
 * through run or query, and commits. Statements are sent asynchronously and awaited in short
 * polls, so a cancelled call or a passed deadline is noticed while PostgreSQL is still working;
 * the cancel request itself is sent from the Canceller's thread. A Transaction has to end before
 * its Lease does, because its destructor drains the connection and rolls it back, and the pool
 * keeps a returned connection only if it is idle.
 */
#include "postgres/PostgresConnection.h"

#include "platform/errors/errors.h"
#include "session/Backend.h"
#include "session/CallScope.h"
#include "session/DatabaseFailure.h"
#include "session/QueryLimits.h"

#include <libpq-fe.h>

#include <poll.h>

#include <thread>

#include <algorithm>

namespace server::postgres {

void ResultDeleter::operator()(PGresult* result) const
{
    PQclear(result);
}

namespace {

[[noreturn]] void refuse(const QString& message)
{
    throw platform::EDatabaseError(message);
}

// Notices (such as "there is no transaction in progress") are not for the clients.
void ignoreNotice(void*, const char*) {}

// How long a server that was asked to cancel, or that ran past its own time limit, is
// waited for before the connection is given up.
constexpr auto kAnswerGrace = std::chrono::milliseconds(1000);

bool failedStatus(ExecStatusType status) { return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK; }

// The server's own message when the result carries one; without a result, or with one that has no
// such field, the connection's last error text.
QString primaryMessage(const PGresult* result, PGconn* connection)
{
    const char* primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return QString::fromUtf8(primary != nullptr ? primary : PQerrorMessage(connection)).trimmed();
}

// What a failure of this SQLSTATE means to the user, by its class where one sentence
// tells them all.
QString failureSentence(const QString& code)
{
    // Exact codes are tested before their class, since the first match wins: 23505 gets the
    // duplicate key sentence, while 23514 falls through to the general one for class 23.
    if (code == u"23505")
        return QStringLiteral("Ya existe un registro con la misma clave.");
    if (code == u"23502")
        return QStringLiteral("Falta un valor obligatorio.");
    if (code == u"23503")
        return QStringLiteral("El registro nombra otro que no existe, u otros dependen de él.");
    if (code == u"40001" || code == u"40P01")
        return QStringLiteral("Otro usuario cambiaba los mismos datos a la vez; vuelva a intentarlo.");
    if (code.startsWith(u"23"))
        return QStringLiteral("Un valor no cumple las reglas de la tabla.");
    if (code.startsWith(u"22"))
        return QStringLiteral("Un valor no es válido para su columna (tipo, tamaño o formato).");
    if (code.startsWith(u"42"))
        return QStringLiteral("La sentencia SQL no es válida.");
    if (code.startsWith(u"53"))
        return QStringLiteral("El servidor de la base de datos no tiene recursos suficientes (memoria, disco o "
                              "conexiones); vuelva a intentarlo más tarde.");
    if (code.startsWith(u"54"))
        return QStringLiteral("La sentencia supera un límite del servidor de la base de datos.");
    return QStringLiteral("Error de la base de datos.");
}

} // namespace

Canceller::Canceller() : thread_([this] { run(); }) {}

// Requests still queued are freed without being sent. The loop over them needs no lock because the
// thread has already been joined.
Canceller::~Canceller()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_one();
    thread_.join();
    for (auto& [request, pending] : requests_)
        PQfreeCancel(request);
}

// Takes ownership of the request. The flag is shared so that it outlives a connection that is
// closed while its cancel is still queued or being sent.
void Canceller::send(PGcancel* request, std::shared_ptr<std::atomic<bool>> pending)
{
    {
        const std::lock_guard lock(mutex_);
        requests_.emplace_back(request, std::move(pending));
    }
    queued_.notify_one();
}

// PQcancel opens a network connection of its own and blocks until that is done, so it runs here
// with the mutex released, and send never waits for it.
void Canceller::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return stopping_ || !requests_.empty(); });
        if (stopping_)
            return;
        // Copied and removed before unlocking, so that a send meanwhile can change the queue, and
        // the destructor does not free this request a second time.
        auto [request, pending] = requests_.front();
        requests_.erase(requests_.begin());
        lock.unlock();
        char error[256];
        PQcancel(request, error, static_cast<int>(sizeof error));
        PQfreeCancel(request);
        *pending = false;
        lock.lock();
    }
}

Connection::Connection(const ConnectionSetting& setting, Role role, Canceller& canceller)
    : role_(role), canceller_(canceller)
{
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : setting.parameters) {
        keywords.push_back(keyword.constData());
        // The reading role's sessions are read-only even on the primary, so libpq would
        // refuse every host as not read-write; "primary" asks for the same server.
        values.push_back(role == Role::Reader && keyword == "target_session_attrs" && value == "read-write"
                             ? "primary"
                             : value.constData());
    }
    // These come after the setting's own parameters because libpq takes the last value of a
    // repeated keyword: a user in the setting cannot replace the role's login. The fallback name
    // applies when the setting gives no application_name.
    for (const auto& [keyword, value] : {std::pair{"user", setting.user(role).constData()},
                                         std::pair{"client_encoding", "UTF8"},
                                         std::pair{"fallback_application_name", "varsel-appserver"}}) {
        keywords.push_back(keyword);
        values.push_back(value);
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    connection_ = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (connection_ == nullptr)
        throw platform::EOutOfMemory(QStringLiteral("No hay memoria para conectar con PostgreSQL."));
    if (PQstatus(connection_) != CONNECTION_OK) {
        // The error text belongs to the connection, so it is copied before PQfinish frees it.
        const QString reason = QString::fromUtf8(PQerrorMessage(connection_)).trimmed();
        PQfinish(connection_);
        connection_ = nullptr;
        raiseDatabaseUnavailable(QStringLiteral("No se pudo conectar con la base de datos PostgreSQL %1 como %2.")
                                 .arg(setting.value("dbname"), QString::fromUtf8(setting.user(role))),
                             reason);
    }
    PQsetNoticeProcessor(connection_, &ignoreNotice, nullptr);
    // Results are read as ISO texts in UTC whatever the server's defaults; a backslash in a
    // literal is itself; a session left in a transaction does not hold locks for long; the
    // users table is the view that hides the other users' mailbox passwords (grants.sql).
    QByteArray setup = "SET search_path = varsel_usuario, public;"
                       " SET standard_conforming_strings = on; SET TimeZone = 'UTC'; SET DateStyle = 'ISO, DMY';"
                       " SET IntervalStyle = 'postgres'; SET extra_float_digits = 1;"
                       " SET idle_in_transaction_session_timeout = 60000";
    if (role == Role::Reader)
        setup += "; SET default_transaction_read_only = on";
    run(setup);
}

Connection::~Connection()
{
    if (connection_ != nullptr)
        PQfinish(connection_);
}

// True when the connection can serve another lease: not given up, still connected and outside a
// transaction. The pool tests this both when a connection comes back and when it is handed out
// again.
bool Connection::isIdle() const
{
    return !broken_ && PQstatus(connection_) == CONNECTION_OK && PQtransactionStatus(connection_) == PQTRANS_IDLE;
}

// Reads results until libpq returns null, without which it would refuse the next statement. The
// first failure is kept; otherwise the last result is. For "BEGIN; SET; SET" that is the result of
// the second SET, or the error of whichever command failed.
Result Connection::collect()
{
    Result kept;
    for (;;) {
        awaitResult();
        Result next{PQgetResult(connection_)};
        if (!next)
            break;
        if (!kept || !failedStatus(PQresultStatus(kept.get())))
            kept = std::move(next);
    }
    return kept;
}

// Sent by the simple protocol, which accepts several commands separated by semicolons; the session
// setup and the start of a transaction rely on that. Result rows, if there are some, are dropped.
void Connection::run(const QByteArray& sql)
{
    if (PQsendQuery(connection_, sql.constData()) != 1)
        fail(nullptr, 0);
    const Result result = collect();
    if (!result || failedStatus(PQresultStatus(result.get())))
        fail(result.get(), 0);
}

// For one statement that returns rows, with parameters as text, where a null pointer means SQL
// NULL. A command that ends without a row set is treated as a failure.
Result Connection::query(const QByteArray& sql, const std::vector<const char*>& parameters)
{
    if (PQsendQueryParams(connection_, sql.constData(), static_cast<int>(parameters.size()), nullptr, parameters.data(),
                          nullptr, nullptr, 0)
        != 1)
        fail(nullptr, 0);
    Result result = collect();
    // A null result needs no test of its own: PQresultStatus reports it as a fatal error.
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        fail(result.get(), 0);
    return result;
}

// Queues a cancel and returns at once; awaitResult goes on waiting for the statement to end. The
// flag stays set until the Canceller has sent the request.
void Connection::cancel()
{
    // One request at a time: a server that does not answer the first gets no pile of them.
    if (cancelling_->exchange(true))
        return;
    PGcancel* request = PQgetCancel(connection_);
    if (request == nullptr) {
        *cancelling_ = false;
        return;
    }
    canceller_.send(request, cancelling_);
}

// Marks the connection broken before raising, since the late answer may still arrive on it and
// would be taken for the answer to the next statement. The pool then drops it.
void Connection::giveUp()
{
    broken_ = true;
    if (CallScope::cancelled())
        refuseCancelled();
    refuse(QStringLiteral("La base de datos PostgreSQL no respondió dentro del plazo de la llamada."));
}

void Connection::awaitResult()
{
    // How often the call and the clock are looked at while PostgreSQL is silent, and how
    // often a cancel is asked again: PostgreSQL drops one that comes before the statement started.
    constexpr int kPollMilliseconds = 10;
    // With a silent server the checks come about every 10 x 10 = 100 ms. The first one comes after
    // the first poll, so a call already cancelled does not wait that long.
    constexpr int kPollsBetweenChecks = 10;
    int polls = 0;
    // The grace lets PostgreSQL's own time limit answer first, with its proper error. The
    // unlimited value is left as it is, because adding to it would overflow.
    Clock::time_point giveUpAt = statementEnd_ == Clock::time_point::max() ? statementEnd_ : statementEnd_ + kAnswerGrace;
    while (PQisBusy(connection_) != 0) {
        pollfd socket{PQsocket(connection_), POLLIN, 0};
        ::poll(&socket, 1, kPollMilliseconds);
        if (PQconsumeInput(connection_) == 0)
            return; // the connection broke: PQgetResult tells
        if (polls++ % kPollsBetweenChecks != 0)
            continue;
        const Clock::time_point now = Clock::now();
        if (now >= giveUpAt)
            giveUp();
        if (CallScope::cancelled() || now >= CallScope::deadline()) {
            cancel();
            // The minimum keeps the first limit when the cancel is repeated: one first asked at 0
            // ms and again at 100 ms still gives up at 1000 ms, not 1100.
            giveUpAt = std::min(giveUpAt, now + kAnswerGrace);
        }
    }
}

// Waits until no cancel is on its way. PostgreSQL cancels whatever the session is running when the
// request arrives, so a late one could otherwise stop the next user's statement. If it takes
// longer than the grace, the connection is given up.
void Connection::settleCancel()
{
    const Clock::time_point giveUpAt = Clock::now() + kAnswerGrace;
    while (*cancelling_ && !broken_) {
        if (Clock::now() >= giveUpAt)
            broken_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Leaves the connection ready for a ROLLBACK after a statement was left unfinished: stops it if it
// is still running, waits for the cancel to be sent, then reads off what remains. It raises
// nothing itself; a server that does not finish in time only marks the connection broken.
void Connection::abandon()
{
    if (broken_)
        return;
    if (PQtransactionStatus(connection_) == PQTRANS_ACTIVE)
        cancel();
    settleCancel();
    // What the statement still sends is read within a moment; a server that sends on
    // beyond it (or none at all) costs the connection, not the call.
    const Clock::time_point giveUpAt = Clock::now() + kAnswerGrace;
    for (;;) {
        while (PQisBusy(connection_) != 0) {
            if (Clock::now() >= giveUpAt) {
                broken_ = true;
                return;
            }
            pollfd socket{PQsocket(connection_), POLLIN, 0};
            ::poll(&socket, 1, 10);
            if (PQconsumeInput(connection_) == 0)
                break;
        }
        PGresult* pending = PQgetResult(connection_);
        if (pending == nullptr)
            return;
        PQclear(pending);
    }
}

// Turns a failure into the exception for the user, going from the particular to the general. A
// lost connection is tested first, as there may be no result and so no SQLSTATE to go by.
void Connection::fail(const PGresult* result, int maxMilliseconds) const
{
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString code = QString::fromLatin1(state != nullptr ? state : "");
    const QString reason = primaryMessage(result, connection_);
    if (PQstatus(connection_) != CONNECTION_OK || code.startsWith(u"08") || code == u"57P01" || code == u"57P02"
        || code == u"57P03")
        raiseDatabaseUnavailable(QStringLiteral("Se perdió la conexión con la base de datos; vuelva a intentarlo en unos "
                                            "momentos."),
                             reason, code);
    // A write that waited for another one's lock as long as it may take.
    if (code == u"55P03")
        refuseBusyWrite(maxMilliseconds);
    // PostgreSQL uses 57014 both for a cancel request and for its statement time limit; the state
    // of the call tells them apart.
    if (code == u"57014" && CallScope::cancelled())
        refuseCancelled();
    if (code == u"57014")
        raiseDatabaseFailure(
            QStringLiteral("La sentencia superó el tiempo máximo de ejecución permitido (%1 ms).").arg(maxMilliseconds),
            QString(), code);
    if (code == u"25006")
        raiseDatabaseFailure(QStringLiteral("Sentencia rechazada: una consulta de lectura no puede modificar datos."),
                             QString(), code);
    if (code == u"42501")
        raiseDatabaseFailure(QStringLiteral("Sentencia rechazada: el rol de la base de datos no tiene permiso."), reason,
                             code);
    raiseDatabaseFailure(failureSentence(code), reason, code);
}

Transaction::Transaction(Connection& connection, Access access, int maxMilliseconds, const char* dateOrder)
    : connection_(connection)
{
    const bool reading = access == Access::ReadOnly;
    // A write gets twice the time but waits for a lock only once the limit. With 5000 ms, a
    // blocked write fails at 5000 ms with the lock error, before the 10000 ms statement limit
    // could hide the cause. SET LOCAL ends with the transaction, so the next lease does not
    // inherit these limits.
    connection_.runUntil(Clock::now() + std::chrono::milliseconds(reading ? maxMilliseconds : 2 * maxMilliseconds));
    connection_.run(QByteArray(reading ? "BEGIN READ ONLY" : "BEGIN READ WRITE")
                    + "; SET LOCAL statement_timeout = " + QByteArray::number(reading ? maxMilliseconds : 2 * maxMilliseconds)
                    + "; SET LOCAL lock_timeout = " + QByteArray::number(maxMilliseconds)
                    + "; SET LOCAL DateStyle = 'ISO, " + dateOrder + "'");
}

Transaction::~Transaction()
{
    // Still open when commit was not reached or failed.
    if (open_) {
        connection_.abandon();
        try {
            if (PQstatus(connection_.handle()) == CONNECTION_OK && PQtransactionStatus(connection_.handle()) != PQTRANS_ACTIVE)
                connection_.run("ROLLBACK");
        } catch (const platform::EDatabaseError&) {
            // A connection that cannot roll back is not idle, and the pool drops it.
        }
    }
    connection_.settleCancel();
    // Lifts the time limit, which belonged to this transaction and not to the connection.
    connection_.runUntil(Clock::time_point::max());
}

void Transaction::commit()
{
    connection_.run("COMMIT");
    // Set only after COMMIT succeeded, so that a failed one is still cleaned up by the destructor.
    open_ = false;
}

ConnectionPool::ConnectionPool(const ConnectionSetting& setting, Role role, std::size_t capacity, Canceller& canceller)
    : setting_(setting), role_(role), capacity_(std::max<std::size_t>(capacity, 1)), canceller_(canceller)
{
    // One connection is opened at once, so a wrong setting or an unreachable server shows when the
    // pool is built and not at the first statement.
    idle_.push_back(std::make_unique<Connection>(setting_, role_, canceller_));
    open_ = 1;
}

ConnectionPool::Lease::Lease(ConnectionPool& pool, QByteArray user, std::unique_ptr<Connection> connection)
    : pool_(&pool), user_(std::move(user)), connection_(std::move(connection))
{
}

// The moved-from lease is left without a connection, so its destructor gives nothing back and the
// connection is released once.
ConnectionPool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), user_(std::move(other.user_)), connection_(std::move(other.connection_))
{
}

ConnectionPool::Lease::~Lease()
{
    if (connection_)
        pool_->release(user_, std::move(connection_));
}

// Drops a user who neither holds nor awaits a connection. The size of users_ divides the capacity
// in isNext, so leftover entries would shrink the others' shares. Call it with the mutex held.
void ConnectionPool::forgetIdle(const QByteArray& user)
{
    const auto found = users_.find(user);
    if (found == users_.end() || found->second.held > 0)
        return;
    if (std::none_of(waiting_.begin(), waiting_.end(), [&](const Waiter& waiter) { return waiter.user == user; }))
        users_.erase(found);
}

// Among waiters below their share, picks the one whose user holds fewest connections, then the one
// served longest ago, then the lowest ticket. The entry is compared by address, so the argument
// must be the element of waiting_ itself.
bool ConnectionPool::isNext(const Waiter& waiter) const
{
    if (idle_.empty() && open_ >= capacity_)
        return false;
    // With capacity 8, one user may hold 8 and three users 2 each; with capacity 4 and six users
    // the division gives 0, raised to 1 so that waiters can still be served.
    const int share = std::max<int>(1, static_cast<int>(capacity_ / users_.size()));
    // A user at his share lets the others by even with a connection free.
    const Waiter* next = nullptr;
    const Turns* nextTurns = nullptr;
    for (const Waiter& other : waiting_) {
        const Turns& turns = users_.at(other.user);
        if (turns.held >= share)
            continue;
        const bool before = next == nullptr || turns.held < nextTurns->held
            || (turns.held == nextTurns->held
                && (turns.lastServed < nextTurns->lastServed
                    || (turns.lastServed == nextTurns->lastServed && other.ticket < next->ticket)));
        if (before) {
            next = &other;
            nextTurns = &turns;
        }
    }
    return next == &waiter;
}

// Waits for this user's turn until the deadline, then hands out an idle connection or opens a new
// one. The user's entry is made before the waiter's, because isNext looks up the user of each
// waiter.
ConnectionPool::Lease ConnectionPool::acquire(const QByteArray& user, Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    users_.try_emplace(user);
    const auto waiter = waiting_.insert(waiting_.end(), Waiter{user, nextTicket_++});
    const bool turn = changed_.wait_until(lock, deadline, [&] { return isNext(*waiter); });
    waiting_.erase(waiter);
    // Whoever is next may have changed with this waiter gone, or with it served.
    changed_.notify_all();
    if (!turn) {
        forgetIdle(user);
        refuse(QStringLiteral("Las conexiones con la base de datos están ocupadas con otras consultas; "
                              "inténtelo de nuevo en unos segundos."));
    }
    Turns& turns = users_.at(user);
    ++turns.held;
    turns.lastServed = Clock::now();
    if (!idle_.empty()) {
        std::unique_ptr<Connection> connection = std::move(idle_.back());
        idle_.pop_back();
        if (connection->isIdle())
            return Lease(*this, user, std::move(connection));
        --open_; // broken: replaced below
    }
    // The slot is counted before the lock is released, so that others cannot exceed the capacity
    // while this connection is being opened, which may take long.
    ++open_;
    lock.unlock();
    try {
        return Lease(*this, user, std::make_unique<Connection>(setting_, role_, canceller_));
    } catch (...) {
        // A failed connect gives back both the slot and the user's turn, and wakes the waiters,
        // who may now be able to use the slot.
        lock.lock();
        --open_;
        --users_.at(user).held;
        forgetIdle(user);
        changed_.notify_all();
        throw;
    }
}

void ConnectionPool::release(const QByteArray& user, std::unique_ptr<Connection> connection)
{
    {
        std::lock_guard lock(mutex_);
        --users_.at(user).held;
        forgetIdle(user);
        if (connection->isIdle())
            idle_.push_back(std::move(connection));
        else
            --open_;
    }
    // A broken connection is closed outside the lock: its goodbye may wait on the network.
    connection.reset();
    // Wakes all the waiters, since just the one that isNext picks may go on, and a single wake-up
    // could reach another.
    changed_.notify_all();
}

} // namespace server::postgres
