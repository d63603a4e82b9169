/*
 * Holds the open sessions under random tokens, up to a fixed number. The map's key is the token's
 * first part; the second part, the secret, is stored beside the session and compared apart. One
 * mutex guards the map, while each slot has its own lock for a call under way and its own time of
 * last use. Slots are shared, so one that find() returned outlives its removal from the table.
 */
#include "grpc/SessionTable.h"

#include <sodium.h>

#include <stdexcept>

namespace appserver {

namespace {

// The token is the session number and the secret in hexadecimal, one after the other.
constexpr std::size_t kIdBytes = 16;
constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kIdLength = 2 * kIdBytes;
// 2 * (16 + 32) = 96 characters: 32 of number, then 64 of secret.
constexpr std::size_t kTokenLength = 2 * (kIdBytes + kSecretBytes);

std::string randomHex(std::size_t bytes)
{
    std::string random(bytes, '\0');
    randombytes_buf(random.data(), bytes);
    // sodium_bin2hex also writes a closing null, so 16 bytes need 33 characters; the last is
    // dropped below.
    std::string hex(2 * bytes + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(random.data()), bytes);
    hex.pop_back();
    return hex;
}

std::chrono::steady_clock::rep ticksNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

} // namespace

SessionTable::Slot::Slot(std::unique_ptr<server::ServerSession> loggedIn, QString publicId)
    : session(std::move(loggedIn))
    , id(std::move(publicId))
    , lastUse(ticksNow())
{
}

void SessionTable::Slot::touch() { lastUse = ticksNow(); }

SessionTable::SessionTable(int maxSessions, std::chrono::seconds idleTime)
    : maxSessions_(maxSessions)
    , idleTime_(idleTime)
{
    // A negative result is the only failure; 1 means it was initialised already.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

// Null when the table is still full after closing idle sessions; the session passed in then ends
// here and *id is left alone.
std::optional<std::string> SessionTable::admit(std::unique_ptr<server::ServerSession> session, QString* id)
{
    const std::lock_guard lock(mutex_);
    const auto full = [&] { return static_cast<int>(entries_.size()) >= maxSessions_; };
    if (full())
        closeIdleLocked();
    if (full())
        return std::nullopt;
    std::string number = randomHex(kIdBytes);
    std::string secret = randomHex(kSecretBytes);
    *id = QString::fromLatin1(number.substr(0, 8));
    auto slot = std::make_shared<Slot>(std::move(session), *id);
    // Joined before the next line moves both parts away.
    std::string token = number + secret;
    entries_.emplace(std::move(number), Entry{std::move(secret), std::move(slot)});
    return token;
}

std::shared_ptr<SessionTable::Slot> SessionTable::find(std::string_view token) const
{
    // The exact length keeps the cuts below in range and both secrets equally long.
    if (token.size() != kTokenLength)
        return nullptr;
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(std::string(token.substr(0, kIdLength)));
    if (found == entries_.end())
        return nullptr;
    const std::string_view secret = token.substr(kIdLength);
    // Takes the same time wherever the first difference lies, unlike a plain comparison.
    if (sodium_memcmp(secret.data(), found->second.secret.data(), secret.size()) != 0)
        return nullptr;
    return found->second.slot;
}

void SessionTable::remove(std::string_view token)
{
    // find() checks the secret and takes the mutex itself, so it must run before the lock below.
    if (!find(token))
        return;
    const std::lock_guard lock(mutex_);
    entries_.erase(std::string(token.substr(0, kIdLength)));
}

int SessionTable::closeIdle()
{
    const std::lock_guard lock(mutex_);
    return closeIdleLocked();
}

// The caller holds mutex_.
int SessionTable::closeIdleLocked()
{
    const auto oldest = ticksNow() - std::chrono::duration_cast<std::chrono::steady_clock::duration>(idleTime_).count();
    int closed = 0;
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        Slot& slot = *entry->second.slot;
        // A session in the middle of a call is not idle, however long the call takes.
        std::unique_lock inUse(slot.busy, std::try_to_lock);
        if (slot.lastUse.load() < oldest && inUse.owns_lock()) {
            // Erasing may destroy the slot, and a mutex must not be destroyed while locked.
            inUse.unlock();
            entry = entries_.erase(entry);
            ++closed;
        } else {
            ++entry;
        }
    }
    return closed;
}

int SessionTable::size() const
{
    const std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

} // namespace appserver
