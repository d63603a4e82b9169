#pragma once
// The sessions of every application server on one PostgreSQL database, kept in it
// (SV_SESIO), so that any of the servers honours a session another one opened, and a
// logout or the idle limit ends it on all of them. A server keeps the sessions it serves
// in memory as well (SessionTable); this is what they all agree on.
//
// A row holds the token's public number, a hash of its secret (never the secret), the
// user, the company chosen and the time of the last call in milliseconds since 1970; the
// last call is written at most every few seconds, which is all the idle limit needs.
//
// Every method raises server::DatabaseUnavailable when the database cannot be reached.

#include "session/Backend.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace appserver {

struct SessionLimits {
    int maxSessions = 100;      // open at once
    int sessionsPerUser = 8;    // of one user at once; the oldest gives way to a new one
    std::chrono::seconds idleTime{30 * 60};
};

class SessionRegister {
public:
    explicit SessionRegister(std::shared_ptr<server::Backend> database);

    struct Stored {
        QString user;
        int company = -1;
    };

    // Records a session that just logged in, within the limits: the numbers of the user's
    // sessions that gave way to it (the ones whose last call lies furthest back); nothing,
    // and no session recorded, when every session is taken even after the idle ones ended.
    std::optional<QStringList> record(const QString& number, const QString& secretHash, const QString& user,
                                      const SessionLimits& limits);
    // The session of the number when its secret hashes to secretHash; counts as a call.
    std::optional<Stored> check(const QString& number, const QString& secretHash, std::chrono::seconds idleTime);
    void setCompany(const QString& number, int company);
    void remove(const QString& number);
    // Ends the sessions without calls for longer than the idle time; the count ended.
    int expire(std::chrono::seconds idleTime);
    int count();

private:
    std::shared_ptr<server::Backend> database_;
};

} // namespace appserver
