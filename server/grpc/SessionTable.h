#pragma once
// The sessions of the network server. A session exists only after its login succeeded,
// and it is reached only through the token that login handed out: a public number that
// finds it and a secret compared in constant time. Sessions left without calls for the
// idle time are closed; there are never more than the maximum at once.

#include "session/ServerSession.h"

#include <QString>

#include <atomic>
#include <chrono>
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
        void touch();
    };

    SessionTable(int maxSessions, std::chrono::seconds idleTime);

    // The token of a session that just logged in; nothing when the table is full even
    // after closing the idle ones.
    std::optional<std::string> admit(std::unique_ptr<server::ServerSession> session, QString* id);
    // Null unless the token is one that admit handed out and still open.
    std::shared_ptr<Slot> find(std::string_view token) const;
    void remove(std::string_view token);
    // Closes the sessions idle for longer than the idle time that no call is using; the
    // count closed.
    int closeIdle();
    int size() const;

private:
    struct Entry {
        std::string secret;
        std::shared_ptr<Slot> slot;
    };
    int closeIdleLocked();

    int maxSessions_;
    std::chrono::seconds idleTime_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace appserver
