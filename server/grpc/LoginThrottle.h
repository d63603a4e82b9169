#pragma once
// Slows down the guessing of credentials: after failed logins in a row from one computer,
// or of one user from a computer that failed for him, the next attempt waits a little
// longer each time, up to a few seconds. An attempt is counted as failed before its
// credential is checked, so that guesses sent side by side count as they go out, not once
// their slow checks end; the attempts that check out give their count back. An attempt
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

    struct Attempt {
        Clock::duration wait; // zero: the attempt goes on, counted as failed until succeeded()
        int inARow;           // the user's failures in a row from the host, this one included
    };
    // Reserves an attempt of the user from the host, or says how long it must still wait.
    Attempt attempt(const QString& user, const QString& host, Clock::time_point now);
    // The attempt's credential checked out.
    void succeeded(const QString& user, const QString& host);

private:
    struct Failures {
        int count = 0;
        Clock::time_point last;
    };
    Clock::duration waitOf(const QString& key, Clock::time_point now);
    int countFailure(const QString& key, Clock::time_point now);
    int failuresOf(const QString& key) const;

    std::mutex mutex_;
    std::unordered_map<QString, Failures> failures_;
};

} // namespace appserver
