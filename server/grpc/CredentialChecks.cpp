/*
 * Hands out turns under one mutex: take() counts a login against its host and the waiting, then
 * against the running checks, and the returned Turn gives both counts back through giveBack() when
 * destroyed. A Turn must therefore not outlive its CredentialChecks.
 */
#include "grpc/CredentialChecks.h"

namespace appserver {

CredentialChecks::CredentialChecks(int checksAtOnce, int perHost) : checksAtOnce_(checksAtOnce), perHost_(perHost) {}

CredentialChecks::Turn::Turn(CredentialChecks& checks, QString host) : checks_(checks), host_(std::move(host)) {}

CredentialChecks::Turn::~Turn() { checks_.giveBack(host_); }

std::unique_ptr<CredentialChecks::Turn> CredentialChecks::take(const QString& host,
                                                              std::chrono::steady_clock::time_point until)
{
    std::unique_lock lock(mutex_);
    int& ofHost = underWay_[host];
    const bool mustWait = checking_ >= checksAtOnce_;
    // With checksAtOnce_ at 2, two logins check, two wait and a fifth gets null at once.
    if (ofHost >= perHost_ || (mustWait && (waiting_ >= checksAtOnce_ || until <= std::chrono::steady_clock::now()))) {
        if (ofHost == 0)
            underWay_.erase(host);
        return nullptr;
    }
    ++ofHost;
    ++waiting_;
    // The predicate is tested before any sleep, so a login that finds a free turn passes straight
    // through, even with `until` already past.
    const bool turn = freed_.wait_until(lock, until, [&] { return checking_ < checksAtOnce_; });
    --waiting_;
    if (!turn) {
        if (--underWay_[host] == 0)
            underWay_.erase(host);
        return nullptr;
    }
    ++checking_;
    return std::make_unique<Turn>(*this, host);
}

int CredentialChecks::waiting() const
{
    const std::lock_guard lock(mutex_);
    return waiting_;
}

void CredentialChecks::giveBack(const QString& host)
{
    {
        const std::lock_guard lock(mutex_);
        --checking_;
        if (--underWay_[host] == 0)
            underWay_.erase(host);
    }
    freed_.notify_one();
}

} // namespace appserver
