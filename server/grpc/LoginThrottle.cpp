/*
 * Keeps failures in one map under three keys per login: the computer, the user, and the user from
 * that computer. attempt() weighs their waits and, when none holds, books the login as under way
 * on all three. One failed() or succeeded() with the same user and host must follow, or the
 * booking stays. The public calls take the mutex; waitOf and failuresOf rely on it being held.
 */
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
    Failures& failures = found->second;
    if (now - failures.last > kQuietTime) {
        failures.count = 0;
        // An entry with attempts under way stays, because their end still has to lower its count.
        if (failures.underWay == 0) {
            failures_.erase(found);
            return Clock::duration::zero();
        }
    }
    const int inARow = failures.count + failures.underWay;
    // Without a failure nothing waits, however many attempts run side by side; one failure with
    // nothing under way is free too.
    if (failures.count < 1 || inARow < 2)
        return Clock::duration::zero();
    // Two in a row pause 1 s, three 2 s, four or more 4 s; the inner min keeps the shift small
    // however long the row.
    const Clock::duration pause = std::min<Clock::duration>(kFirstPause * (1 << std::min(inARow - 2, 4)), kLongestPause);
    return std::max(Clock::duration::zero(), failures.last + pause - now);
}

int LoginThrottle::failuresOf(const QString& key) const
{
    const auto found = failures_.find(key);
    return found == failures_.end() ? 0 : found->second.count;
}

LoginThrottle::Clock::duration LoginThrottle::attempt(const QString& user, const QString& host, Clock::time_point now)
{
    const std::lock_guard lock(mutex_);
    // These calls also clear counts gone quiet, so failuresOf below does not see a stale failure
    // of the pair.
    Clock::duration wait = std::max(waitOf(hostKey(host), now), waitOf(pairKey(user, host), now));
    // The user's own count holds back only the computers that failed for him.
    if (failuresOf(pairKey(user, host)) > 0)
        wait = std::max(wait, waitOf(userKey(user), now));
    // A refused attempt leaves `last` alone, so asking again too early does not lengthen the wait.
    if (wait > Clock::duration::zero())
        return wait;
    if (failures_.size() > kPruneAt)
        std::erase_if(failures_, [&](const auto& entry) {
            return entry.second.underWay == 0 && now - entry.second.last > kQuietTime;
        });
    for (const QString& key : {hostKey(host), userKey(user), pairKey(user, host)}) {
        Failures& failures = failures_[key];
        // The user's key may not have passed through waitOf above, so its old failures are dropped
        // here.
        if (now - failures.last > kQuietTime)
            failures.count = 0;
        ++failures.underWay;
        // The pause runs from the latest start or failure, whichever came last.
        failures.last = now;
    }
    return Clock::duration::zero();
}

int LoginThrottle::failed(const QString& user, const QString& host, Clock::time_point now)
{
    const std::lock_guard lock(mutex_);
    for (const QString& key : {hostKey(host), userKey(user), pairKey(user, host)}) {
        Failures& failures = failures_[key];
        --failures.underWay;
        ++failures.count;
        failures.last = now;
    }
    return failures_[pairKey(user, host)].count;
}

void LoginThrottle::succeeded(const QString& user, const QString& host)
{
    const std::lock_guard lock(mutex_);
    for (const QString& key : {hostKey(host), userKey(user), pairKey(user, host)}) {
        const auto found = failures_.find(key);
        if (found == failures_.end())
            continue;
        --found->second.underWay;
        // A good login forgets the user's failures, not the computer's.
        if (key != hostKey(host))
            found->second.count = 0;
        if (found->second.underWay <= 0 && found->second.count == 0)
            failures_.erase(found);
    }
}

} // namespace appserver
