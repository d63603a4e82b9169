#include "postgres/PostgresConnection.h"

#include "platform/errors/errors.h"
#include "session/Backend.h"
#include "session/CallScope.h"
#include "session/QueryLimits.h"

#include <libpq-fe.h>

#include <poll.h>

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

QString primaryMessage(const PGresult* result, PGconn* connection)
{
    const char* primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return QString::fromUtf8(primary != nullptr ? primary : PQerrorMessage(connection)).trimmed();
}

} // namespace

Connection::Connection(const ConnectionSetting& setting, Role role) : role_(role)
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
        const QString reason = QString::fromUtf8(PQerrorMessage(connection_)).trimmed();
        PQfinish(connection_);
        connection_ = nullptr;
        throw DatabaseUnavailable(QStringLiteral("No se pudo conectar con la base de datos PostgreSQL %1 como %2: %3")
                                      .arg(setting.value("dbname"), QString::fromUtf8(setting.user(role)), reason));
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

bool Connection::isIdle() const
{
    return PQstatus(connection_) == CONNECTION_OK && PQtransactionStatus(connection_) == PQTRANS_IDLE;
}

void Connection::run(const QByteArray& sql)
{
    const Result result(PQexec(connection_, sql.constData()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result.get(), 0);
}

Result Connection::query(const QByteArray& sql, const std::vector<const char*>& parameters)
{
    Result result(PQexecParams(connection_, sql.constData(), static_cast<int>(parameters.size()), nullptr,
                               parameters.data(), nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        fail(result.get(), 0);
    return result;
}

void Connection::cancel()
{
    if (PGcancel* request = PQgetCancel(connection_)) {
        char error[256];
        PQcancel(request, error, static_cast<int>(sizeof error));
        PQfreeCancel(request);
    }
}

void Connection::awaitResult()
{
    // How often a cancelled call is noticed while PostgreSQL is silent, and how often the
    // request is repeated: PostgreSQL drops one that comes before the statement started.
    constexpr int kPollMilliseconds = 10;
    constexpr int kPollsBetweenCancels = 10;
    int polls = 0;
    while (PQisBusy(connection_) != 0) {
        pollfd socket{PQsocket(connection_), POLLIN, 0};
        ::poll(&socket, 1, kPollMilliseconds);
        if (PQconsumeInput(connection_) == 0)
            return; // the connection broke: PQgetResult tells
        if (polls++ % kPollsBetweenCancels == 0 && CallScope::cancelled())
            cancel();
    }
}

void Connection::abandon()
{
    if (PQtransactionStatus(connection_) == PQTRANS_ACTIVE)
        cancel();
    while (PGresult* pending = PQgetResult(connection_))
        PQclear(pending);
}

void Connection::fail(const PGresult* result, int maxMilliseconds) const
{
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString code = QString::fromLatin1(state != nullptr ? state : "");
    const QString reason = primaryMessage(result, connection_);
    // 57P: the server shuts down, crashed or is not taking connections yet.
    if (PQstatus(connection_) != CONNECTION_OK || code.startsWith(u"08") || code.startsWith(u"57P"))
        throw DatabaseUnavailable(QStringLiteral("Se perdió la conexión con la base de datos PostgreSQL: %1").arg(reason));
    // A write that waited for another one's lock as long as it may take.
    if (code == u"55P03")
        refuseBusyWrite(maxMilliseconds);
    if (code == u"57014" && CallScope::cancelled())
        refuseCancelled();
    if (code == u"57014")
        refuse(QStringLiteral("La sentencia superó el tiempo máximo de ejecución permitido (%1 ms).").arg(maxMilliseconds));
    if (code == u"25006")
        refuse(QStringLiteral("Sentencia rechazada: una consulta de lectura no puede modificar datos."));
    if (code == u"42501")
        refuse(QStringLiteral("Sentencia rechazada: el rol de la base de datos no tiene permiso (%1).").arg(reason));
    refuse(QStringLiteral("Error de la base de datos: %1").arg(reason));
}

Transaction::Transaction(Connection& connection, Access access, int maxMilliseconds, const char* dateOrder)
    : connection_(connection)
{
    const bool reading = access == Access::ReadOnly;
    connection_.run(QByteArray(reading ? "BEGIN READ ONLY" : "BEGIN READ WRITE")
                    + "; SET LOCAL statement_timeout = " + QByteArray::number(reading ? maxMilliseconds : 2 * maxMilliseconds)
                    + "; SET LOCAL lock_timeout = " + QByteArray::number(maxMilliseconds)
                    + "; SET LOCAL DateStyle = 'ISO, " + dateOrder + "'");
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    connection_.abandon();
    if (PQstatus(connection_.handle()) == CONNECTION_OK)
        PQclear(PQexec(connection_.handle(), "ROLLBACK"));
}

void Transaction::commit()
{
    connection_.run("COMMIT");
    open_ = false;
}

ConnectionPool::ConnectionPool(const ConnectionSetting& setting, Role role, std::size_t capacity)
    : setting_(setting), role_(role), capacity_(capacity)
{
    idle_.push_back(std::make_unique<Connection>(setting_, role_));
    open_ = 1;
}

ConnectionPool::Lease::Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
    : pool_(&pool), connection_(std::move(connection))
{
}

ConnectionPool::Lease::Lease(Lease&& other) noexcept : pool_(other.pool_), connection_(std::move(other.connection_)) {}

ConnectionPool::Lease::~Lease()
{
    if (connection_)
        pool_->release(std::move(connection_));
}

ConnectionPool::Lease ConnectionPool::acquire()
{
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !idle_.empty() || open_ < capacity_; });
    if (!idle_.empty()) {
        std::unique_ptr<Connection> connection = std::move(idle_.back());
        idle_.pop_back();
        if (connection->isIdle())
            return Lease(*this, std::move(connection));
        --open_; // broken: replaced below
    }
    ++open_;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<Connection>(setting_, role_));
    } catch (...) {
        lock.lock();
        --open_;
        released_.notify_one();
        throw;
    }
}

void ConnectionPool::release(std::unique_ptr<Connection> connection)
{
    {
        std::lock_guard lock(mutex_);
        if (connection->isIdle())
            idle_.push_back(std::move(connection));
        else
            --open_;
    }
    released_.notify_one();
}

} // namespace server::postgres
