#pragma once
// Hashing and checking of login credentials (the host's opaque login data).
//
// Hashes are libsodium's self-describing argon2id strings ("$argon2id$v=19$m=...,t=...,p=...$
// salt$hash"), each with its own random salt, so they can be stored as they are and
// checked later even if the cost parameters change.

#include <QString>

#include <optional>

namespace server::auth {

// A new salted argon2id hash of the credential, with libsodium's interactive cost
// limits. Throws platform::EOutOfMemory when the hash cannot be computed.
QString hashCredential(const QString& credential);

// Whether the credential matches the stored hash. Without a stored hash (an unknown
// user) the credential is still checked, against a fixed hash nobody knows the input
// of, and false is returned: an unknown user costs the same time as a wrong credential,
// so the answer's timing does not tell which user codes exist. A malformed stored hash
// never verifies. Nothing here is logged.
bool verifyCredential(const QString& credential, const std::optional<QString>& storedHash);

// The fixed hash an unknown user's credential is checked against.
const char* unknownUserHash();

} // namespace server::auth
