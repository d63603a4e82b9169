#pragma once
// Slows down the guessing of credentials: after failed logins in a row, of one user or from
// one computer, the next attempt waits a little longer each time, up to a few seconds. An
// attempt that comes before its time is turned away without checking, so that waiting holds
// no thread of the server. A quiet while forgets the failures; a good login forgets the user's.

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>
#include <unordered_map>

namespace appserver {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // How long the user must still wait to try from the host; zero when not at all.
    Clock::duration wait(const QString& user, const QString& host, Clock::time_point now);
    // A refused login; how many in a row the user has now.
    int failed(const QString& user, const QString& host, Clock::time_point now);
    void succeeded(const QString& user);

private:
    struct Failures {
        int count = 0;
        Clock::time_point last;
    };
    Clock::duration waitOf(const QString& key, Clock::time_point now);
    int countFailure(const QString& key, Clock::time_point now);

    std::mutex mutex_;
    std::unordered_map<QString, Failures> failures_;
};

} // namespace appserver
