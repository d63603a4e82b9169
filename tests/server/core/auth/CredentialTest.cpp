#include "auth/Credential.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

using server::auth::hashCredential;
using server::auth::verifyCredential;

// Credentials are made up at run time: no test source holds one.
QString randomCredential()
{
    std::array<unsigned char, 18> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
            .toBase64());
}

struct CredentialShape {
    const char* name;
    std::function<QString()> make;
};

const std::vector<CredentialShape>& credentialShapes()
{
    static const std::vector<CredentialShape> shapes = {
        {"plain", [] { return randomCredential(); }},
        {"empty", [] { return QString(); }},
        {"spanish letters", [] { return randomCredential() + QStringLiteral(" ñÑáéíóúü"); }},
        {"embedded nul", [] { return randomCredential() + QChar(u'\0') + randomCredential(); }},
        {"very long", [] { return randomCredential().repeated(200); }},
    };
    return shapes;
}

TEST(Credential, HashVerifiesOnlyItsOwnCredential)
{
    for (const CredentialShape& shape : credentialShapes()) {
        SCOPED_TRACE(shape.name);
        const QString credential = shape.make();
        const QString hash = hashCredential(credential);
        EXPECT_TRUE(verifyCredential(credential, hash));

        const std::vector<QString> wrong = {
            credential + QStringLiteral("x"),
            credential.toUpper() == credential ? credential.toLower() + QStringLiteral("A")
                                               : credential.toUpper(),
            credential.left(credential.size() - 1),
        };
        for (const QString& other : wrong) {
            if (other != credential) {
                EXPECT_FALSE(verifyCredential(other, hash)) << other.toStdString();
            }
        }
    }
}

TEST(Credential, HashIsSaltedArgon2idWithInteractiveLimits)
{
    const QString credential = randomCredential();
    const QString first = hashCredential(credential);
    const QString second = hashCredential(credential);

    EXPECT_TRUE(first.startsWith(QStringLiteral("$argon2id$"))) << first.toStdString();
    // Two hashes of one credential differ by their salt and both verify.
    EXPECT_NE(first, second);
    EXPECT_TRUE(verifyCredential(credential, second));
    const QByteArray stored = first.toLatin1();
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(stored.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                             crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
}

TEST(Credential, UnknownUserAndMalformedHashesNeverVerify)
{
    const QString credential = randomCredential();
    const QString valid = hashCredential(credential);
    EXPECT_FALSE(verifyCredential(credential, std::nullopt));
    EXPECT_FALSE(verifyCredential(QString(), std::nullopt));

    const std::vector<std::pair<const char*, QString>> malformed = {
        {"empty", QString()},
        {"not a hash", QStringLiteral("texto cualquiera")},
        {"truncated", valid.left(valid.size() - 5)},
        {"other algorithm", QString(valid).replace(QStringLiteral("argon2id"), QStringLiteral("argon2i"))},
        {"too long", valid + QString(200, QChar(u'A'))},
        {"non-latin", valid + QStringLiteral("ñ")},
    };
    for (const auto& [name, hash] : malformed) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(verifyCredential(credential, hash));
    }
}

// The fastest of several runs: a busy machine only ever adds time, so the fastest run is
// the one closest to the work's own cost.
double fastestMilliseconds(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return *std::min_element(times.begin(), times.end());
}

TEST(Credential, UnknownUserCostsAsMuchAsAWrongCredential)
{
    const QString hash = hashCredential(randomCredential());
    const QString attempt = randomCredential();
    // The unknown user's hash is fixed text, with the cost limits of every real hash: the
    // work is the same by construction, the timing below only confirms it.
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(server::auth::unknownUserHash(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                             crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);

    const double knownUser = fastestMilliseconds([&] { verifyCredential(attempt, hash); });
    const double unknownUser = fastestMilliseconds([&] { verifyCredential(attempt, std::nullopt); });
    // Both run one argon2id verification; a shortcut for unknown users would be orders of
    // magnitude faster. The bounds are loose so that a busy machine does not fail the test.
    EXPECT_GT(unknownUser, knownUser * 0.25) << "known " << knownUser << " ms, unknown " << unknownUser << " ms";
    EXPECT_LT(unknownUser, knownUser * 4) << "known " << knownUser << " ms, unknown " << unknownUser << " ms";
}

} // namespace
