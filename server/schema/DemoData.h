#pragma once
// The demo database: a deterministic generator of realistic suite data (companies, users
// with their permission strings, employees, the staff establishment, contracts, acting
// assignments, look-up tables, organisation trees, cost centres, digiflags and notes).
//
// The same seed, scale and reference date always give the same rows; only the credential
// hashes differ from run to run, because each carries a fresh random salt.

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;

namespace server::schema {

// The credentials the demo users get. Nothing is built in: they come from a file or from
// the environment of whoever creates the database.
struct DemoCredentials {
    std::optional<QString> everyUser;   // for users without a credential of their own
    QHash<QString, QString> perUser;    // user code in upper case -> credential

    std::optional<QString> credentialFor(const QString& userCode) const;
};

// Reads a credential file: UTF-8 lines "USER=credential" (everything after the first '='
// is the credential, as it is), "*=credential" for every user not named; blank lines and
// lines starting with '#' are ignored. Throws platform::EConvertError naming the line.
DemoCredentials parseCredentialFile(const QByteArray& content);

// Codes of the users the generator creates, in the order it creates them.
QStringList demoUserCodes();

struct DemoDataOptions {
    int scale = 1;                // 1: a few hundred employees; each unit adds ~500 positions
    std::uint64_t seed = 1;
    QDate referenceDate;          // the demo's "today": contracts and assignments lie around it
    DemoCredentials credentials;  // every demo user must get a non-empty credential
};

struct DemoDataSummary {
    std::vector<std::pair<QString, std::int64_t>> rowsPerTable; // in table order
    std::int64_t occupiedPositions = 0;
};

// Applies the schema and fills an empty database, in one transaction. Throws
// platform::EConvertError for bad options or a missing credential (before anything is
// written) and platform::EDatabaseError when the database refuses a row.
DemoDataSummary generateDemoData(sqlite3* database, const DemoDataOptions& options);

} // namespace server::schema
