/*
 * Wraps one SQLite connection, on a new file in a temporary folder or on a file that already
 * exists, and turns query results into rows of QVariant. The static calls open a connection of
 * their own and close it before they return. Beside the wrapper stand the options for generating
 * demo data, repeatable for a given seed and scale except for the credentials, and a hash that
 * compares databases by content.
 */
#include "support/server/DemoDatabase.h"

#include <QCryptographicHash>

#include <sodium.h>
#include <sqlite3.h>

#include <stdexcept>

namespace test_support {

DatabaseFile::DatabaseFile(const QString& name, bool readOnly) : folder_(std::make_shared<QTemporaryDir>())
{
    path_ = folder_->filePath(name);
    const QByteArray utf8 = path_.toUtf8();
    if (readOnly) {
        // SQLite needs an existing file to open it read-only.
        sqlite3* creator = nullptr;
        sqlite3_open(utf8.constData(), &creator);
        sqlite3_close(creator);
    }
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(utf8.constData(), &database_, flags, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(database_));
}

// Here folder_ stays null, so the object does not own the file and leaves it in place when it
// goes.
DatabaseFile::DatabaseFile(Existing, const QString& path) : path_(path)
{
    if (sqlite3_open_v2(path_.toUtf8().constData(), &database_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(database_));
    // Another connection, such as a running server's, may hold a lock; SQLite then retries for up
    // to 5 seconds before it reports the database as busy.
    sqlite3_busy_timeout(database_, 5000);
}

// The body runs before the members are destroyed, so the connection is closed before the temporary
// folder is removed with its file.
DatabaseFile::~DatabaseFile() { sqlite3_close(database_); }

void DatabaseFile::run(const QString& sql) const
{
    char* message = nullptr;
    if (sqlite3_exec(database_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The text belongs to SQLite, so it is copied before it is freed and the copy goes into
        // the exception.
        const std::string reason = message ? message : "sqlite3_exec failed";
        sqlite3_free(message);
        throw std::runtime_error(reason + "\n" + sql.toStdString());
    }
}

std::vector<std::vector<QVariant>> DatabaseFile::query(const QString& path, const QString& sql)
{
    return DatabaseFile(Existing{}, path).rows(sql);
}

void DatabaseFile::execute(const QString& path, const QString& sql)
{
    DatabaseFile(Existing{}, path).run(sql);
}

std::vector<std::vector<QVariant>> DatabaseFile::rows(const QString& sql) const
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(database_, utf8.constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(database_)) + "\n" + utf8.toStdString());
    std::vector<std::vector<QVariant>> result;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<QVariant> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            // SQLite types each value, not the column, so one column may give a qint64 in one row
            // and a QString in the next.
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<qint64>(sqlite3_column_int64(statement, column)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(statement, column));
                break;
            case SQLITE_TEXT:
                row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column))));
                break;
            case SQLITE_BLOB:
                row.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                            sqlite3_column_bytes(statement, column)));
                break;
            default:
                row.emplace_back();
            }
        }
        result.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return result;
}

QVariant DatabaseFile::scalar(const QString& sql) const
{
    const auto result = rows(sql);
    // A query without rows gives a null QVariant, just as a NULL in the first column does; callers
    // cannot tell the two apart.
    return result.empty() || result.front().empty() ? QVariant() : result.front().front();
}

server::schema::DemoCredentials randomCredentials()
{
    server::schema::DemoCredentials credentials;
    for (const QString& user : server::schema::demoUserCodes()) {
        unsigned char bytes[12];
        randombytes_buf(bytes, sizeof bytes);
        // The 12 random bytes become 24 hexadecimal digits, which keeps the credential plain
        // ASCII.
        credentials.perUser.insert(user, QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex()));
    }
    return credentials;
}

QDate fixedReferenceDate() { return QDate(2024, 3, 14); }

server::schema::DemoDataOptions demoOptions(std::uint64_t seed, int scale)
{
    server::schema::DemoDataOptions options;
    options.seed = seed;
    options.scale = scale;
    options.referenceDate = fixedReferenceDate();
    // New on each call, so two calls with the same seed still differ in their credentials; a
    // caller that needs to log in must keep the options it generated the data with.
    options.credentials = randomCredentials();
    return options;
}

QByteArray contentHash(sqlite3* database)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<QByteArray> tables;
    {
        sqlite3_stmt* names = nullptr;
        sqlite3_prepare_v2(database, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", -1, &names, nullptr);
        while (sqlite3_step(names) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
        sqlite3_finalize(names);
    }
    for (const QByteArray& table : tables) {
        if (table.startsWith("sqlite_stat"))
            continue; // planner statistics, not content
        // The name is hashed too, so the same rows under another table name give another result,
        // and even an empty table counts.
        hash.addData(table);
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
        sqlite3_prepare_v2(database, sql.constData(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                if (table.compare("SV_USUAR", Qt::CaseInsensitive) == 0
                    && qstricmp(sqlite3_column_name(statement, column), "HAS_CRED") == 0)
                    continue;
                // The type code goes in before the bytes, so that the integer 1 ("11|") and the
                // text "1" ("31|") hash differently, and NULL ("5|") differs from an empty text
                // ("3|"). It is read first because asking for the bytes may convert the value.
                const char type = static_cast<char>('0' + sqlite3_column_type(statement, column));
                hash.addData(QByteArrayView(&type, 1));
                const int size = sqlite3_column_bytes(statement, column);
                hash.addData(QByteArrayView(static_cast<const char*>(sqlite3_column_blob(statement, column)), size));
                hash.addData("|");
            }
        }
        sqlite3_finalize(statement);
    }
    return hash.result().toHex();
}

} // namespace test_support
