#pragma once
// Helpers of the schema tests: an SQLite file in a temporary folder, credentials made up
// at run time, and a hash of a database's content.

#include "schema/DemoData.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <vector>

struct sqlite3;

namespace test_support {

// A database file that lives as long as the object.
class DatabaseFile {
public:
    explicit DatabaseFile(const QString& name = QStringLiteral("demo.sqlite"), bool readOnly = false);
    ~DatabaseFile();
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    sqlite3* handle() const { return database_; }
    QString path() const { return path_; }

    // Rows of a query, each column as a QVariant (null, qint64, double, QString, QByteArray).
    std::vector<std::vector<QVariant>> rows(const QString& sql) const;
    QVariant scalar(const QString& sql) const;
    // Runs statements that return no rows; throws std::runtime_error when one fails.
    void run(const QString& sql) const;

    // The same on an existing database, such as a demo server's, each call on a
    // connection of its own (so that the server sees the change at once).
    static std::vector<std::vector<QVariant>> query(const QString& path, const QString& sql);
    static void execute(const QString& path, const QString& sql);

private:
    struct Existing {};
    DatabaseFile(Existing, const QString& path);

    std::shared_ptr<QTemporaryDir> folder_;
    QString path_;
    sqlite3* database_ = nullptr;
};

// A random credential for each demo user (none is written in a test source).
server::schema::DemoCredentials randomCredentials();

// The reference date every test uses, so that the generated rows do not move with the clock.
QDate fixedReferenceDate();

server::schema::DemoDataOptions demoOptions(std::uint64_t seed = 7, int scale = 1);

// SHA-256 over every row of every table (in table and rowid order), leaving out the
// credential hashes, whose salts are random by design.
QByteArray contentHash(sqlite3* database);

} // namespace test_support
