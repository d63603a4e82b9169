#include "auth/Credential.h"

#include "platform/errors/errors.h"

#include <QByteArray>

#include <sodium.h>

#include <array>

namespace server::auth {

namespace {

void ensureSodiumInitialised()
{
    // sodium_init is safe to call more than once, but the static makes the cost and the
    // failure check happen exactly once per process (and thread-safely).
    static const bool initialised = sodium_init() >= 0;
    if (!initialised)
        throw platform::EOutOfResources(
            QStringLiteral("No se pudo iniciar la biblioteca criptográfica del servidor."));
}

QString hashUtf8(const QByteArray& utf8)
{
    std::array<char, crypto_pwhash_STRBYTES> encoded{};
    if (crypto_pwhash_str(encoded.data(), utf8.constData(),
                          static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw platform::EOutOfMemory(
            QStringLiteral("Memoria insuficiente para calcular el resumen de la credencial."));
    return QString::fromLatin1(encoded.data());
}

bool matches(const QByteArray& utf8, const QString& storedHash)
{
    const QByteArray stored = storedHash.toLatin1();
    // The verifier reads a NUL-terminated string of at most STRBYTES - 1 characters;
    // anything longer (or with an embedded NUL) cannot be one of our hashes.
    if (stored.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES)
        || stored.contains('\0'))
        return false;
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size()))
        == 0;
}

} // namespace

const char* unknownUserHash()
{
    // Made once from 32 random bytes that were thrown away, with the cost limits every
    // real hash has. Kept as text rather than computed at start: computing it costs as
    // much as a login, and it was paid on the first login of every process.
    return "$argon2id$v=19$m=65536,t=2,p=1$r5kWWTcq3YCsj2+0N+fa2Q$eaIp9+T/0SIFXVNmLc8IhH5KMSF1zgENsRW571hKoj4";
}

QString hashCredential(const QString& credential)
{
    ensureSodiumInitialised();
    QByteArray utf8 = credential.toUtf8();
    QString hash = hashUtf8(utf8);
    sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size()));
    return hash;
}

bool verifyCredential(const QString& credential, const std::optional<QString>& storedHash)
{
    ensureSodiumInitialised();
    QByteArray utf8 = credential.toUtf8();
    bool accepted = false;
    if (storedHash) {
        accepted = matches(utf8, *storedHash);
    } else {
        // Same work as for a known user; the result is ignored on purpose.
        static_cast<void>(matches(utf8, QString::fromLatin1(unknownUserHash())));
    }
    sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size()));
    return accepted;
}

} // namespace server::auth
