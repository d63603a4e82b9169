#pragma once
// Slows down the guessing of credentials: after failed logins in a row from one computer,
// or of one user from a computer that failed for him, the next attempt waits a little
// longer each time, up to a few seconds. Once a computer has failed, its attempts under
// way count with its failures, so that guesses sent side by side are held back as they go
// out, not once their slow checks end; good logins side by side (a batch that starts
// several reports) never wait, nor do they once they check out. An attempt
// that comes before its time is turned away without checking, so that waiting holds no
// thread of the server. A quiet while forgets the failures; a good login forgets the
// user's. The user himself, from a computer that has not failed for him, is not held up by
// someone guessing his credential elsewhere.

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>
#include <unordered_map>

namespace appserver {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // Zero when the attempt of the user from the host goes on, under way until failed() or
    // succeeded() says how it ended; else how long it must still wait.
    Clock::duration attempt(const QString& user, const QString& host, Clock::time_point now);
    // The attempt under way was refused; the user's failures in a row from the host.
    int failed(const QString& user, const QString& host, Clock::time_point now);
    // The attempt under way checked out.
    void succeeded(const QString& user, const QString& host);

private:
    struct Failures {
        int count = 0;   // failed attempts
        int underWay = 0;
        Clock::time_point last;
    };
    Clock::duration waitOf(const QString& key, Clock::time_point now);
    int failuresOf(const QString& key) const;

    std::mutex mutex_;
    std::unordered_map<QString, Failures> failures_;
};

} // namespace appserver
