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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <map>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;
typedef struct pg_cancel PGcancel;

namespace server::postgres {

struct ResultDeleter {
    void operator()(PGresult* result) const;
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

using Clock = std::chrono::steady_clock;

// Sends PostgreSQL's cancel requests on a thread of its own: libpq's request waits for the
// server's answer, and a call must not wait for a server that does not answer. The thread
// ends with the object, which waits for the request it is sending.
class Canceller {
public:
    Canceller();
    ~Canceller();
    Canceller(const Canceller&) = delete;
    Canceller& operator=(const Canceller&) = delete;

    // Takes the request; `pending` is cleared once it went.
    void send(PGcancel* request, std::shared_ptr<std::atomic<bool>> pending);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::vector<std::pair<PGcancel*, std::shared_ptr<std::atomic<bool>>>> requests_;
    bool stopping_ = false;
    std::thread thread_;
};

class Connection {
public:
    Connection(const ConnectionSetting& setting, Role role, Canceller& canceller);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    PGconn* handle() const { return connection_; }
    Role role() const { return role_; }
    // Connected, not given up, and no statement or transaction left open.
    bool isIdle() const;

    // Fixed text of the server, several statements allowed.
    void run(const QByteArray& sql);
    // A fixed query of the server with text parameters (null for SQL NULL).
    Result query(const QByteArray& sql, const std::vector<const char*>& parameters);
    // Every result of what was sent: the last one, or the first that failed.
    Result collect();

    // Waits until the next result of the statement sent is in, so that PQgetResult does
    // not block. PostgreSQL is asked to cancel the statement as soon as its call is
    // cancelled or past its deadline (CallScope); a server that answers neither that nor
    // its own time limit (stalled, or a network that lost it) is given up a moment later:
    // the connection is left for broken and the call fails instead of waiting for it.
    void awaitResult();

    // Stops the statement in progress and throws away what it still sends.
    void abandon();
    // Waits a moment for a cancel request on its way: one that came late would stop the
    // connection's next statement. A request that does not go leaves the connection broken.
    void settleCancel();

    // The latest the statements of the transaction under way may run; the far future
    // outside a transaction.
    void runUntil(Clock::time_point end) { statementEnd_ = end; }

    // The error of a failed result (or of the connection when there is none).
    [[noreturn]] void fail(const PGresult* result, int maxMilliseconds) const;

private:
    // Asks PostgreSQL to cancel without waiting for it: a server that does not answer
    // would hold the call in the request.
    void cancel();
    [[noreturn]] void giveUp();

    PGconn* connection_ = nullptr;
    Role role_;
    Canceller& canceller_;
    bool broken_ = false;
    Clock::time_point statementEnd_ = Clock::time_point::max();
    std::shared_ptr<std::atomic<bool>> cancelling_ = std::make_shared<std::atomic<bool>>(false);
};

class Transaction {
public:
    enum class Access { ReadOnly, ReadWrite };

    // A read takes at most maxMilliseconds; a write waits at most maxMilliseconds for a
    // lock, and takes as long again for its work. dateOrder is PostgreSQL's DMY, MDY or YMD: how a date text the translation left as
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

// The connections of one role, shared fairly among the users: while a user waits, no other
// user holds more than an even share of them (the pool's size over the users who hold or
// wait for one), and the next free connection goes to the waiting user who holds fewest,
// among equals the one served longest ago. So one user's calls beyond his share wait
// behind each other, never in front of another user's.
class ConnectionPool {
public:
    // Opens the first connection at once, so that a wrong setting shows when the server
    // starts; at most `capacity` are open at a time.
    ConnectionPool(const ConnectionSetting& setting, Role role, std::size_t capacity, Canceller& canceller);

    class Lease {
    public:
        Lease(ConnectionPool& pool, QByteArray user, std::unique_ptr<Connection> connection);
        ~Lease();
        Lease(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;

        Connection& operator*() const { return *connection_; }
        Connection* operator->() const { return connection_.get(); }

    private:
        ConnectionPool* pool_;
        QByteArray user_;
        std::unique_ptr<Connection> connection_;
    };

    // A connection for a statement of the user, waiting for its turn (see above) no later
    // than the deadline; raises EDatabaseError then. A broken one is replaced by a new one.
    Lease acquire(const QByteArray& user, Clock::time_point deadline);

private:
    struct Waiter {
        QByteArray user;
        std::uint64_t ticket;
    };
    struct Turns {
        int held = 0;
        Clock::time_point lastServed; // the epoch for a user not served while he held or waited
    };
    void release(const QByteArray& user, std::unique_ptr<Connection> connection);
    bool isNext(const Waiter& waiter) const;
    // Forgets a user who neither holds nor waits.
    void forgetIdle(const QByteArray& user);

    const ConnectionSetting& setting_;
    Role role_;
    std::size_t capacity_;
    Canceller& canceller_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;
    std::map<QByteArray, Turns> users_; // those who hold or wait
    std::list<Waiter> waiting_;
    std::uint64_t nextTicket_ = 0;
};

} // namespace server::postgres
