/*
 * Keeps the open sessions as rows of one table, so that all servers on the same database count and
 * check the same ones. A login adds its row through record, each check by number and secret hash
 * may renew the last use, and rows leave by logout, by idle time or by giving way to a newer
 * login. No copy is held here, so a row deleted by one server is gone for the others at their next
 * check. Times come from the clock of the calling server, not the database, so the servers' clocks
 * must agree closely.
 */
#include "grpc/SessionRegister.h"

#include <QDateTime>

#include <sodium.h>

#include <algorithm>

namespace appserver {

namespace {

using platform::Param;
using platform::ParamType;
using platform::Variant;

const QString kTable = QStringLiteral("SV_SESIO");
// The server's own statements take a date format; none of these compares a date.
const QString kDateFormat = QStringLiteral("dd/mm/yyyy");

Param textParam(const QString& name, const QString& value)
{
    return Param{name, ParamType::String, platform::ParamDirection::Input, Variant(value)};
}

Param numberParam(const QString& name, qint64 value)
{
    return Param{name, ParamType::LargeInt, platform::ParamDirection::Input, Variant(value)};
}

// Milliseconds: two logins of one user in the same second are still told apart.
qint64 nowMilliseconds() { return QDateTime::currentMSecsSinceEpoch(); }

qint64 milliseconds(std::chrono::seconds time) { return std::chrono::milliseconds(time).count(); }

// How stale the last call of a row may be: a small part of the idle time, so that a
// session in use is never taken for idle, and few enough writes that calls do not queue
// behind them.
qint64 refreshMilliseconds(std::chrono::seconds idleTime)
{
    // A twentieth of the idle time, between 1 and 30 seconds: 1800 s would give 90 s and is cut to
    // 30 s, 60 s gives 3 s, and 5 s would give 250 ms and is raised to 1 s.
    return std::clamp<qint64>(milliseconds(idleTime) / 20, 1000, 30000);
}

} // namespace

SessionRegister::SessionRegister(std::shared_ptr<server::Backend> database) : database_(std::move(database)) {}

// Gives back the numbers of the user's sessions that made way, often an empty list, or nothing
// when the table is full. Counting, inserting and deleting share one transaction, and the full
// case leaves it without a commit.
std::optional<QStringList> SessionRegister::record(const QString& number, const QString& secretHash, const QString& user,
                                                   const SessionLimits& limits)
{
    const std::unique_ptr<server::ServerTransaction> transaction =
        database_->beginServerTransaction(kDateFormat, {kTable});
    // The user's sessions stay locked until the commit: logins of one user on several
    // servers at once count one after the other.
    transaction->execute(QStringLiteral("UPDATE SV_SESIO SET ULT_USO = ULT_USO WHERE COD_USUA = :COD_USUA"),
                         {textParam(QStringLiteral("COD_USUA"), user)});
    // Counts the rows of all users; a function because the count is taken again after the idle
    // rows are deleted.
    const auto open = [&] {
        return transaction->query(QStringLiteral("SELECT COUNT(*) AS CUANTAS FROM SV_SESIO"), {}).cell(0, 0).toInt();
    };
    // Idle rows are cleared only when the table is full, so an ordinary login does without this
    // delete.
    if (open() >= limits.maxSessions) {
        transaction->execute(QStringLiteral("DELETE FROM SV_SESIO WHERE ULT_USO < :ULT_USO"),
                             {numberParam(QStringLiteral("ULT_USO"), nowMilliseconds() - milliseconds(limits.idleTime))});
        if (open() >= limits.maxSessions)
            return std::nullopt;
    }
    // Inserted before the user's sessions are listed, so that the new one takes up one of the
    // places.
    transaction->execute(QStringLiteral("INSERT INTO SV_SESIO (NUM_SESI, HAS_SECR, COD_USUA, ULT_USO)"
                                        " VALUES (:NUM_SESI, :HAS_SECR, :COD_USUA, :ULT_USO)"),
                         {textParam(QStringLiteral("NUM_SESI"), number), textParam(QStringLiteral("HAS_SECR"), secretHash),
                          textParam(QStringLiteral("COD_USUA"), user), numberParam(QStringLiteral("ULT_USO"), nowMilliseconds())});
    const platform::DataPacket mine = transaction->query(
        QStringLiteral("SELECT NUM_SESI FROM SV_SESIO WHERE COD_USUA = :COD_USUA ORDER BY ULT_USO DESC, NUM_SESI"),
        {textParam(QStringLiteral("COD_USUA"), user)});
    QStringList givenUp;
    // Newest first, the rows before this index stay: with a limit of 8, rows 0 to 7 are kept and
    // deletion starts at the ninth. The lower bound of 1 keeps a limit of zero or less from
    // starting at the newest row.
    for (std::size_t row = static_cast<std::size_t>(std::max(limits.sessionsPerUser, 1)); row < mine.rowCount(); ++row) {
        const QString old = mine.cell(row, 0).toStringOrEmpty();
        // The new session can sort behind others when another server's clock runs ahead; a login
        // must not delete its own row.
        if (old == number)
            continue;
        transaction->execute(QStringLiteral("DELETE FROM SV_SESIO WHERE NUM_SESI = :NUM_SESI"),
                             {textParam(QStringLiteral("NUM_SESI"), old)});
        givenUp.append(old);
    }
    transaction->commit();
    return givenUp;
}

// An unknown number, a wrong secret and an expired session all give the same empty result.
std::optional<SessionRegister::Stored> SessionRegister::check(const QString& number, const QString& secretHash,
                                                              std::chrono::seconds idleTime)
{
    const platform::DataPacket rows = database_->serverQuery(
        QStringLiteral("SELECT HAS_SECR, COD_USUA, EMP_ELEG, ULT_USO FROM SV_SESIO WHERE NUM_SESI = :NUM_SESI"),
        {textParam(QStringLiteral("NUM_SESI"), number)}, kDateFormat);
    if (rows.rowCount() != 1)
        return std::nullopt;
    const QByteArray stored = rows.cell(0, 0).toStringOrEmpty().toLatin1();
    const QByteArray given = secretHash.toLatin1();
    // Sizes first, because sodium_memcmp reads the same length from both sides. Its time does not
    // depend on where the first difference lies, so it tells nothing about how much of the hash
    // matched.
    if (stored.size() != given.size() || sodium_memcmp(stored.constData(), given.constData(), static_cast<std::size_t>(given.size())) != 0)
        return std::nullopt;
    const qint64 now = nowMilliseconds();
    const qint64 lastUse = rows.cell(0, 3).toInt64();
    // A session idle past its limit that the sweep has not reached yet is over all the same.
    if (lastUse < now - milliseconds(idleTime)) {
        remove(number);
        return std::nullopt;
    }
    // With 1800 s of idle time a last use 20 s old is left alone and one 31 s old is rewritten, so
    // the stored time may lag behind the real one by up to 30 s.
    if (lastUse < now - refreshMilliseconds(idleTime)) {
        database_->serverExecute(QStringLiteral("UPDATE SV_SESIO SET ULT_USO = :ULT_USO WHERE NUM_SESI = :NUM_SESI"),
                                 {numberParam(QStringLiteral("ULT_USO"), now), textParam(QStringLiteral("NUM_SESI"), number)},
                                 kDateFormat, {kTable});
    }
    // record does not set EMP_ELEG, so until setCompany runs it holds whatever the column defaults
    // to.
    return Stored{rows.cell(0, 1).toStringOrEmpty().trimmed(), rows.cell(0, 2).toInt()};
}

// For a number whose row is already gone the update matches nothing, and the caller is not told.
void SessionRegister::setCompany(const QString& number, int company)
{
    database_->serverExecute(QStringLiteral("UPDATE SV_SESIO SET EMP_ELEG = :EMP_ELEG WHERE NUM_SESI = :NUM_SESI"),
                             {Param{QStringLiteral("EMP_ELEG"), ParamType::Integer, platform::ParamDirection::Input,
                                    Variant(static_cast<qint32>(company))},
                              textParam(QStringLiteral("NUM_SESI"), number)},
                             kDateFormat, {kTable});
}

void SessionRegister::remove(const QString& number)
{
    database_->serverExecute(QStringLiteral("DELETE FROM SV_SESIO WHERE NUM_SESI = :NUM_SESI"),
                             {textParam(QStringLiteral("NUM_SESI"), number)}, kDateFormat, {kTable});
}

// Covers the sessions of every server on the database. It uses the same strict comparison as
// check, so both agree on the moment a session ends.
int SessionRegister::expire(std::chrono::seconds idleTime)
{
    return database_->serverExecute(QStringLiteral("DELETE FROM SV_SESIO WHERE ULT_USO < :ULT_USO"),
                                    {numberParam(QStringLiteral("ULT_USO"), nowMilliseconds() - milliseconds(idleTime))},
                                    kDateFormat, {kTable});
}

// Includes sessions past their idle time that have not been deleted yet.
int SessionRegister::count()
{
    return database_->serverQuery(QStringLiteral("SELECT COUNT(*) AS CUANTAS FROM SV_SESIO"), {}, kDateFormat)
        .cell(0, 0)
        .toInt();
}

} // namespace appserver
