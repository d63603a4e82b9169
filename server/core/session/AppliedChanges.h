#pragma once
// Applies that must not be stored twice. A client that lost its server in the middle of an
// apply cannot know whether the changes were stored, so it sends the apply again, to any
// server, under the key it gave the first one. The key is written in the apply's own
// transaction (SV_APLIC), so it exists exactly when the changes do; an apply that finds its
// key answers what the first one answered, and one that comes while the first is still
// under way waits for it on the key's row.

#include "platform/com/DataPacket.h"
#include "session/Backend.h"

#include <QString>

#include <optional>

namespace server::applied {

inline const QString kTable = QStringLiteral("SV_APLIC");

// Raises EDatabaseError for a key that is not one a client makes (up to 64 letters,
// digits and dashes).
void checkKey(const QString& key);

// What the user's apply under this key answered, when it was stored; the refusals come
// without their current values, which the caller reads afresh.
std::optional<platform::ApplyResult> earlierAnswer(Backend& backend, const QString& user, const QString& key,
                                                   const QString& shortDateFormat);

// Takes the key in the transaction; raises EDatabaseError when it is taken (or the wait
// for an apply under way with it ran out).
void reserve(ServerTransaction& transaction, const QString& user, const QString& key);
// Keeps the answer with the key, in the same transaction, before its commit.
void keepAnswer(ServerTransaction& transaction, const QString& key, const platform::ApplyResult& answer);

// Forgets the keys older than the given number of seconds: by then no client retries.
int forgetOlderThan(Backend& backend, qint64 seconds);

} // namespace server::applied
