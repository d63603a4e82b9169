/*
 * Issues login tokens and resolves them to live sessions held in one map under one mutex. With a
 * register, the register decides on each call whether a token holds, and the map is this process's
 * cache of sessions; without one, the map itself decides. A login enters through admit, later
 * calls come through find, and takeUp builds a session here that another server opened. Functions
 * ending in Locked expect the caller to hold mutex_, while calls to the register are made without
 * it.
 */
#include "grpc/SessionTable.h"

#include "grpc/ServerLog.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace appserver {

namespace {

// The token is the session number and the secret in hexadecimal, one after the other.
constexpr std::size_t kIdBytes = 16;
constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kIdLength = 2 * kIdBytes;
// Two hexadecimal digits per byte: 32 characters of number followed by 64 of secret, so a token is
// 96 characters long.
constexpr std::size_t kTokenLength = 2 * (kIdBytes + kSecretBytes);

std::string hexOf(const unsigned char* bytes, std::size_t count)
{
    // sodium_bin2hex also writes a terminating zero, hence the extra character that pop_back
    // removes: 16 bytes need 33 and return 32.
    std::string hex(2 * count + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, count);
    hex.pop_back();
    return hex;
}

std::string randomHex(std::size_t bytes)
{
    std::string random(bytes, '\0');
    randombytes_buf(random.data(), bytes);
    return hexOf(reinterpret_cast<const unsigned char*>(random.data()), bytes);
}

// What the register keeps of a secret: a token read from its table opens nothing.
QString hashOf(const std::string& secret)
{
    unsigned char hash[crypto_generichash_BYTES];
    // Hashed without a key or salt, so that every server gets the same text for the same secret
    // and the register can match it.
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), nullptr, 0);
    return QString::fromLatin1(hexOf(hash, sizeof hash));
}

// A label for people reading the log: 8 of the 32 digits may coincide between sessions, so the map
// is keyed by the full number.
QString publicIdOf(const std::string& number) { return QString::fromLatin1(number.substr(0, 8)); }

std::chrono::steady_clock::rep ticksNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

void logGivenUp(const QString& id, const QString& user, int share)
{
    logLine(QStringLiteral("sesión %1 de %2 cerrada: una sesión nueva del usuario pasa de su máximo de %3")
                .arg(id, user)
                .arg(share));
}

} // namespace

SessionTable::Slot::Slot(std::unique_ptr<server::ServerSession> loggedIn, QString publicId)
    : session(std::move(loggedIn))
    , id(std::move(publicId))
    , lastUse(ticksNow())
{
}

void SessionTable::Slot::touch() { lastUse = ticksNow(); }

SessionTable::SessionTable(SessionLimits limits, std::unique_ptr<SessionRegister> shared, NewSession newSession)
    : limits_(limits)
    , shared_(std::move(shared))
    , newSession_(std::move(newSession))
{
    // A negative result is the failure; 1 means the library was already initialised, which is fine
    // for a second table.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

std::optional<std::string> SessionTable::admit(std::unique_ptr<server::ServerSession> session, QString* id)
{
    std::string number = randomHex(kIdBytes);
    std::string secret = randomHex(kSecretBytes);
    const QString user = session->user();
    *id = publicIdOf(number);
    if (shared_) {
        const std::optional<QStringList> givenUp =
            shared_->record(QString::fromLatin1(number), hashOf(secret), user, limits_);
        if (!givenUp)
            return std::nullopt;
        // This lock ends with the enclosing block. The mutex is not recursive, so still holding it
        // at the next lock_guard would deadlock.
        const std::lock_guard lock(mutex_);
        for (const QString& old : *givenUp) {
            // The session given up may live on another server; erase then finds nothing here.
            entries_.erase(old.toStdString());
            logGivenUp(publicIdOf(old.toStdString()), user, limits_.sessionsPerUser);
        }
    }
    const std::lock_guard lock(mutex_);
    if (!shared_) {
        const auto full = [&] { return static_cast<int>(entries_.size()) >= limits_.maxSessions; };
        if (full())
            closeIdleLocked();
        if (full())
            return std::nullopt;
        // Runs after the check for a full table, so a login refused as full costs the user none of
        // his older sessions.
        keepUserShareLocked(user);
    }
    auto slot = std::make_shared<Slot>(std::move(session), *id);
    // Joined before number and secret are moved into the entry below.
    std::string token = number + secret;
    entries_.emplace(std::move(number), Entry{std::move(secret), std::move(slot)});
    return token;
}

void SessionTable::keepUserShareLocked(const QString& user)
{
    std::vector<std::unordered_map<std::string, Entry>::iterator> mine;
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->second.slot->session->user() == user)
            mine.push_back(entry);
    }
    // Room is made for the newcomer too: with a share of 8 and 8 sessions held, 8 - 7 gives up
    // one. A share below 1 counts as 1.
    const auto excess = static_cast<int>(mine.size()) - (std::max(limits_.sessionsPerUser, 1) - 1);
    if (excess <= 0)
        return;
    // Idle first, then by the last call: a session in the middle of a call is given up
    // only when all of them are.
    const auto idle = [](const auto& entry) {
        std::unique_lock inUse(entry->second.slot->busy, std::try_to_lock);
        return inUse.owns_lock();
    };
    // Idleness is probed once per session before sorting; probing inside the comparison could
    // change its answer midway and break the ordering that std::sort requires.
    std::vector<std::pair<bool, decltype(mine)::value_type>> ranked;
    for (const auto& entry : mine)
        ranked.emplace_back(idle(entry), entry);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first;
        return a.second->second.slot->lastUse.load() < b.second->second.slot->lastUse.load();
    });
    for (int given = 0; given < excess; ++given) {
        logGivenUp(ranked[static_cast<std::size_t>(given)].second->second.slot->id, user, limits_.sessionsPerUser);
        entries_.erase(ranked[static_cast<std::size_t>(given)].second);
    }
}

std::shared_ptr<SessionTable::Slot> SessionTable::find(std::string_view token)
{
    // The length check keeps both substr calls in range and gives sodium_memcmp two secrets of
    // equal length.
    if (token.size() != kTokenLength)
        return nullptr;
    const std::string number(token.substr(0, kIdLength));
    const std::string secret(token.substr(kIdLength));
    if (shared_) {
        const std::optional<SessionRegister::Stored> stored =
            shared_->check(QString::fromLatin1(number), hashOf(secret), limits_.idleTime);
        if (!stored) {
            const std::lock_guard lock(mutex_);
            entries_.erase(number);
            return nullptr;
        }
        return takeUp(number, secret, *stored);
    }
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(number);
    if (found == entries_.end())
        return nullptr;
    if (sodium_memcmp(secret.data(), found->second.secret.data(), secret.size()) != 0)
        return nullptr;
    return found->second.slot;
}

// Expects a token the register has just confirmed. The session is built and resumed outside
// mutex_, so other callers do not wait for it; newSession_ must be set whenever there is a
// register.
std::shared_ptr<SessionTable::Slot> SessionTable::takeUp(const std::string& number, const std::string& secret,
                                                         const SessionRegister::Stored& stored)
{
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = entries_.find(number); found != entries_.end()) {
            found->second.slot->company = stored.company;
            return found->second.slot;
        }
    }
    std::unique_ptr<server::ServerSession> session = newSession_();
    if (!session->resume(stored.user, stored.company)) {
        // A session that cannot be resumed is taken out of the register, which ends it for every
        // server.
        shared_->remove(QString::fromLatin1(number));
        return nullptr;
    }
    logLine(QStringLiteral("sesión %1 de %2 retomada de otro servidor").arg(publicIdOf(number), stored.user));
    auto slot = std::make_shared<Slot>(std::move(session), publicIdOf(number));
    slot->company = stored.company;
    const std::lock_guard lock(mutex_);
    // Two first calls of one session at once: the one taken up first serves both.
    const auto [entry, inserted] = entries_.emplace(number, Entry{secret, slot});
    return entry->second.slot;
}

void SessionTable::remove(std::string_view token)
{
    // Going through find means that the number alone ends nothing: the secret has to match as
    // well.
    if (!find(token))
        return;
    const std::string number(token.substr(0, kIdLength));
    if (shared_)
        shared_->remove(QString::fromLatin1(number));
    const std::lock_guard lock(mutex_);
    entries_.erase(number);
}

// Tells the register alone; the slot in this process receives the company when the next find reads
// it back.
void SessionTable::companyChosen(std::string_view token, int company)
{
    if (shared_ && token.size() == kTokenLength)
        shared_->setCompany(QString::fromLatin1(std::string(token.substr(0, kIdLength))), company);
}

int SessionTable::closeIdle()
{
    int closed = 0;
    {
        const std::lock_guard lock(mutex_);
        closed = closeIdleLocked();
    }
    // Here the sessions idle in this process are only forgotten, as they are kept in the
    // register; the register ends the idle ones of every server.
    return shared_ ? shared_->expire(limits_.idleTime) : closed;
}

int SessionTable::closeIdleLocked()
{
    const auto oldest =
        ticksNow() - std::chrono::duration_cast<std::chrono::steady_clock::duration>(limits_.idleTime).count();
    int closed = 0;
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        Slot& slot = *entry->second.slot;
        // A session in the middle of a call is not idle, however long the call takes.
        std::unique_lock inUse(slot.busy, std::try_to_lock);
        if (slot.lastUse.load() < oldest && inUse.owns_lock()) {
            // Unlocked before erasing, because erase may destroy the slot together with the mutex
            // that inUse still refers to.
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
    return shared_ ? shared_->count() : held();
}

int SessionTable::held() const
{
    const std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

} // namespace appserver
