#include "grpc/LoginThrottle.h"

#include <algorithm>

namespace appserver {

namespace {

using namespace std::chrono_literals;

// A first mistyped credential costs nothing; from the second on the pause doubles from
// this up to the longest.
constexpr auto kFirstPause = std::chrono::milliseconds(1s);
constexpr auto kLongestPause = std::chrono::milliseconds(4s);
// Failures with no other for this long are forgotten.
constexpr auto kQuietTime = 60s;
// Past this many remembered keys, the forgotten ones are dropped at the next failure.
constexpr std::size_t kPruneAt = 10000;

QString userKey(const QString& user) { return QStringLiteral("usuario ") + user.trimmed().toUpper(); }
QString hostKey(const QString& host) { return QStringLiteral("equipo ") + host; }
QString pairKey(const QString& user, const QString& host) { return userKey(user) + QStringLiteral(" desde ") + host; }

} // namespace

LoginThrottle::Clock::duration LoginThrottle::waitOf(const QString& key, Clock::time_point now)
{
    const auto found = failures_.find(key);
    if (found == failures_.end())
        return Clock::duration::zero();
    const Failures& failures = found->second;
    if (now - failures.last > kQuietTime) {
        failures_.erase(found);
        return Clock::duration::zero();
    }
    if (failures.count < 2)
        return Clock::duration::zero();
    const Clock::duration pause = std::min<Clock::duration>(kFirstPause * (1 << std::min(failures.count - 2, 4)), kLongestPause);
    return std::max(Clock::duration::zero(), failures.last + pause - now);
}

int LoginThrottle::failuresOf(const QString& key) const
{
    const auto found = failures_.find(key);
    return found == failures_.end() ? 0 : found->second.count;
}

int LoginThrottle::countFailure(const QString& key, Clock::time_point now)
{
    Failures& failures = failures_[key];
    if (now - failures.last > kQuietTime)
        failures.count = 0;
    failures.last = now;
    return ++failures.count;
}

LoginThrottle::Attempt LoginThrottle::attempt(const QString& user, const QString& host, Clock::time_point now)
{
    const std::lock_guard lock(mutex_);
    Clock::duration wait = std::max(waitOf(hostKey(host), now), waitOf(pairKey(user, host), now));
    // The user's own count holds back only the computers that failed for him.
    if (failuresOf(pairKey(user, host)) > 0)
        wait = std::max(wait, waitOf(userKey(user), now));
    if (wait > Clock::duration::zero())
        return {wait, failuresOf(pairKey(user, host))};
    if (failures_.size() > kPruneAt)
        std::erase_if(failures_, [&](const auto& entry) { return now - entry.second.last > kQuietTime; });
    countFailure(hostKey(host), now);
    countFailure(userKey(user), now);
    return {Clock::duration::zero(), countFailure(pairKey(user, host), now)};
}

void LoginThrottle::succeeded(const QString& user, const QString& host)
{
    const std::lock_guard lock(mutex_);
    failures_.erase(userKey(user));
    failures_.erase(pairKey(user, host));
    if (const auto found = failures_.find(hostKey(host)); found != failures_.end() && --found->second.count <= 0)
        failures_.erase(found);
}

} // namespace appserver
