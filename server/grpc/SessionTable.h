#pragma once
// The sessions of the network server. A session exists only after its login succeeded,
// and it is reached only through the token that login handed out: a public number that
// finds it and a secret compared in constant time. Sessions left without calls for the
// idle time are closed; there are never more than the maximum at once, nor more than the
// per-user share of one user: his oldest idle session gives way to a new one.
//
// With a register (SessionRegister.h) the sessions are those of every server on the
// database: one opened elsewhere is taken up here on its first call, and one ended
// anywhere is refused here on its next; the limits count across the servers. Without one
// (the embedded database) they live in this process only.

#include "grpc/SessionRegister.h"
#include "session/ServerSession.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace appserver {

class SessionTable {
public:
    // One client's session; calls on it take turns.
    struct Slot {
        explicit Slot(std::unique_ptr<server::ServerSession> loggedIn, QString id);
        std::unique_ptr<server::ServerSession> session;
        QString id; // the public half of the token, for the log
        std::timed_mutex busy;
        std::atomic<std::chrono::steady_clock::rep> lastUse;
        // The company the register knows, chosen maybe on another server: the session
        // follows it at its next call.
        std::atomic<int> company{-1};
        void touch();
    };

    // A new session, not logged in, to take up one that logged in on another server.
    using NewSession = std::function<std::unique_ptr<server::ServerSession>()>;

    SessionTable(SessionLimits limits, std::unique_ptr<SessionRegister> shared = nullptr, NewSession newSession = {});

    // The token of a session that just logged in; nothing when the table is full even
    // after closing the idle ones.
    std::optional<std::string> admit(std::unique_ptr<server::ServerSession> session, QString* id);
    // Null unless the token is one that admit handed out (here or, with a register, on
    // any server) and still open. Raises server::DatabaseUnavailable when the register
    // cannot be asked.
    std::shared_ptr<Slot> find(std::string_view token);
    void remove(std::string_view token);
    // The session chose a company: every server is to know.
    void companyChosen(std::string_view token, int company);
    // Closes the sessions idle for longer than the idle time that no call is using; the
    // count closed.
    int closeIdle();
    // Open, on every server that shares the register; held in this process.
    int size() const;
    int held() const;

private:
    struct Entry {
        std::string secret;
        std::shared_ptr<Slot> slot;
    };
    int closeIdleLocked();
    // Gives up the user's oldest sessions beyond his share, idle ones first.
    void keepUserShareLocked(const QString& user);
    std::shared_ptr<Slot> takeUp(const std::string& number, const std::string& secret, const SessionRegister::Stored& stored);

    SessionLimits limits_;
    std::unique_ptr<SessionRegister> shared_;
    NewSession newSession_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace appserver
