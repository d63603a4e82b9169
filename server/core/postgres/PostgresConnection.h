#pragma once
// Connections of the PostgreSQL backend. Each role of the setting logs in on connections
// of its own, set up once with what every statement relies on (UTF-8, ISO dates in UTC,
// literal backslashes, a reader that cannot write even by mistake), and kept in a small
// pool, so that the sessions of one server process work side by side. Every statement of
// a client runs in a transaction of its own, with its time limit and the session's date
// order: a Transaction guard rolls back whatever did not get to its commit.
//
// Failures raise platform::EDatabaseError in Spanish, with PostgreSQL's own reason.

#include "postgres/PostgresSetting.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace server::postgres {

struct ResultDeleter {
    void operator()(PGresult* result) const;
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class Connection {
public:
    Connection(const ConnectionSetting& setting, Role role);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    PGconn* handle() const { return connection_; }
    Role role() const { return role_; }
    // Connected, and no statement or transaction left open.
    bool isIdle() const;

    // Fixed text of the server, several statements allowed.
    void run(const QByteArray& sql);
    // A fixed query of the server with text parameters (null for SQL NULL).
    Result query(const QByteArray& sql, const std::vector<const char*>& parameters);

    // Waits until the next result of the statement sent is in, asking PostgreSQL to cancel
    // it as soon as its call is cancelled (CallScope), so that PQgetResult does not block.
    void awaitResult();

    // Stops the statement in progress and throws away what it still sends.
    void abandon();

    // The error of a failed result (or of the connection when there is none).
    [[noreturn]] void fail(const PGresult* result, int maxMilliseconds) const;

private:
    void cancel();

    PGconn* connection_ = nullptr;
    Role role_;
};

class Transaction {
public:
    enum class Access { ReadOnly, ReadWrite };

    // A write waits at most maxMilliseconds for a lock, and takes as long again for its
    // work. dateOrder is PostgreSQL's DMY, MDY or YMD: how a date text the translation left as
    // it is (such as a parameter cast to date) is read.
    Transaction(Connection& connection, Access access, int maxMilliseconds, const char* dateOrder);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& connection_;
    bool open_ = true;
};

class ConnectionPool {
public:
    // Opens the first connection at once, so that a wrong setting shows when the server
    // starts; at most `capacity` are open at a time.
    ConnectionPool(const ConnectionSetting& setting, Role role, std::size_t capacity);

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection);
        ~Lease();
        Lease(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;

        Connection& operator*() const { return *connection_; }
        Connection* operator->() const { return connection_.get(); }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<Connection> connection_;
    };

    // Waits while every connection is busy; a broken one is replaced by a new one.
    Lease acquire();

private:
    void release(std::unique_ptr<Connection> connection);

    const ConnectionSetting& setting_;
    Role role_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;
};

} // namespace server::postgres
