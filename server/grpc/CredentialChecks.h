#pragma once
// Turns to check a login's credential. Each check hashes with tens of megabytes and a good
// share of a processor, on purpose: so only a few run at once, a few more logins wait for
// one, and any login beyond those is turned away at once rather than queued behind them.
// One computer has only a few logins under way at a time, so that it cannot take every
// turn from the others.

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace appserver {

class CredentialChecks {
public:
    // checksAtOnce checks run side by side, as many again wait; perHost logins of one computer
    // check or wait at a time.
    CredentialChecks(int checksAtOnce, int perHost);

    class Turn {
    public:
        Turn(CredentialChecks& checks, QString host);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        CredentialChecks& checks_;
        QString host_;
    };
    // A turn for a login from the host, waited for until `until`; null when the login is
    // turned away. A login with no time left to wait takes no place among the waiting.
    std::unique_ptr<Turn> take(const QString& host, std::chrono::steady_clock::time_point until);
    // How many logins wait for a turn now.
    int waiting() const;

private:
    void giveBack(const QString& host);

    int checksAtOnce_;
    int perHost_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int checking_ = 0;
    int waiting_ = 0;
    std::unordered_map<QString, int> underWay_; // per host, checking or waiting
};

} // namespace appserver
