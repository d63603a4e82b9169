/*
 * Starts the server once per test run, fills its database through a direct SQLite handle and only
 * then logs in the connection that the tests share. A googletest environment holds the three
 * objects in static members, and the free functions at the end read those members, so they work
 * only between SetUp and TearDown. Datasets built here go through the shared connection's server
 * session, while DirectDatabase bypasses the server and touches the file itself.
 */
#include "ServedData.h"

#include "support/server/DemoServer.h"

#include "data/SDCOMConnection.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>

namespace dataset_test {

namespace {

// The %1 in the first PR_TIPOS row is filled by QString::arg in SetUp, so any other percent sign
// followed by a digit in this script would be taken for a marker too. Rows 2 and 3 differ on
// purpose: NULL in one, empty text and an empty blob in the other.
const char* const kFixtureRows = R"sql(
CREATE TABLE PR_EMPLE (
    COD_EMPL  INTEGER   NOT NULL PRIMARY KEY,
    NOM_EMPL  CHAR(20),
    SAL_BASI  FLOAT,
    FEC_INGR  DATE,
    COD_ESCA  CHAR(5)
);
INSERT INTO PR_EMPLE VALUES
    (1, 'Ana',    1500.5,  '2023-03-15', 'OCUPA'),
    (2, 'Bruno',  2300,    '2023-06-23', 'PROVI'),
    (3, 'Carmen', 1800.25, '2023-10-01', NULL),
    (4, 'Daniel', 900,     '2024-01-09', 'RETIR');

-- One column of every type the server declares, with the values a packet finds hard:
-- text and markup in Spanish, line breaks and tabs in a memo, every byte in a blob, a
-- date before the toolkit's day zero, milliseconds, the ends of the integer ranges,
-- NULL next to the empty text.
CREATE TABLE PR_TIPOS (
    COD_TIPO  SMALLINT  NOT NULL PRIMARY KEY,
    NUM_ENTE  INTEGER,
    NUM_LARG  BIGINT,
    IND_ACTI  BOOLEAN,
    VAL_REAL  FLOAT,
    FEC_DATO  DATE,
    HOR_DATO  TIME,
    MOM_DATO  DATETIME,
    NOM_TEXT  CHAR(60),
    LIT_MEMO  TEXT,
    BIN_DATO  BLOB
);
INSERT INTO PR_TIPOS VALUES
    (1, -2147483648, 9223372036854775807, 1, 0.1, '1895-07-04', '23:59:58', '2024-02-29 13:45:30.250',
     'Compañía Ñandú — «año» Pérez & Cía. <S.A.S>',
     'Línea uno' || char(13, 10) || char(9) || 'Línea "dos" con ''comillas'' y <marcas> & más', %1),
    (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
    (3, 2147483647, -9223372036854775808, 0, -1.5e-300, '2024-12-31', '00:00:00', '1900-01-01 00:00:00', '', '', x'');
)sql";

// The server itself and its run's connection, made before the first test and gone
// after the last one, while the application object still lives.
class ServedEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The server comes first because DirectDatabase opens the file at its path and does not
        // create one.
        demo_ = std::make_unique<test_support::DemoServer>();
        database_ = std::make_unique<DirectDatabase>(demo_->databasePath());
        QByteArray everyByte;
        for (int byte = 0; byte < 256; ++byte)
            everyByte.append(static_cast<char>(byte));
        // The inner arg builds one blob literal, x'000102...ff', 512 hex digits for the 256 bytes,
        // and the outer arg puts it into the script. The script has to be read as UTF-8 for its
        // accented texts to survive.
        database_->exec(QString::fromUtf8(kFixtureRows)
                            .arg(QStringLiteral("x'%1'").arg(QString::fromLatin1(everyByte.toHex()))));
        connection_ = demo_->connect();
    }
    void TearDown() override
    {
        // Released in the reverse order of SetUp, so the server goes last. Left to static
        // destruction, these members would outlive main.
        connection_.reset();
        database_.reset();
        demo_.reset();
    }

    static inline std::unique_ptr<test_support::DemoServer> demo_;
    static inline std::unique_ptr<DirectDatabase> database_;
    static inline std::unique_ptr<SDCOMConnection> connection_;
};

// Registered during static initialization, so linking this file is enough and main needs no call.
// Googletest takes ownership of the object; the variable exists only to make the registration run.
[[maybe_unused]] ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment(new ServedEnvironment);

} // namespace

DirectDatabase::DirectDatabase(const QString& path)
{
    // Without SQLITE_OPEN_CREATE a wrong path is an error instead of a new, empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &database_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(database_));
    // The server may hold a lock on the same file; a statement then retries for up to five seconds
    // before it fails as busy.
    sqlite3_busy_timeout(database_, 5000);
}

DirectDatabase::~DirectDatabase() { sqlite3_close(database_); }

void DirectDatabase::exec(const QString& sql) const
{
    char* error = nullptr;
    // SQLite runs the statements in turn and stops at the first that fails; outside an explicit
    // transaction, those before it stay in effect.
    if (sqlite3_exec(database_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The text is copied before sqlite3_free releases SQLite's own buffer.
        const std::string message = error ? error : "sqlite3_exec";
        sqlite3_free(error);
        throw std::runtime_error(message + "\n" + sql.toStdString());
    }
}

QVariant DirectDatabase::value(const QString& sql) const
{
    sqlite3_stmt* statement = nullptr;
    // Only the first statement of the text is compiled; anything after it is ignored.
    if (sqlite3_prepare_v2(database_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(database_)) + "\n" + sql.toStdString());
    QVariant result;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        // The type is that of the value as SQLite holds it, not the declared one. A SAL_BASI
        // written as 2300 comes back as a double, because FLOAT columns store reals, while a
        // FEC_INGR comes back as text such as 2023-03-15.
        switch (sqlite3_column_type(statement, 0)) {
        case SQLITE_INTEGER:
            result = static_cast<qint64>(sqlite3_column_int64(statement, 0));
            break;
        case SQLITE_FLOAT:
            result = sqlite3_column_double(statement, 0);
            break;
        case SQLITE_TEXT:
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            break;
        case SQLITE_BLOB:
            // The explicit length keeps zero bytes inside the blob. For an empty blob SQLite gives
            // a null pointer and length 0, which still makes a valid QVariant, unlike NULL.
            result = QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                                sqlite3_column_bytes(statement, 0));
            break;
        default:
            break;
        }
    }
    // Finalizing invalidates the column pointers, so text and blobs had to be copied into the
    // result first.
    sqlite3_finalize(statement);
    return result;
}

QString databasePath() { return ServedEnvironment::demo_->databasePath(); }

std::shared_ptr<AppServer> appServer() { return ServedEnvironment::connection_->appServer(); }

std::unique_ptr<SDCOMConnection> connectAnotherUser()
{
    // The caller owns this connection; it is not kept in the environment, so TearDown does not
    // release it.
    return ServedEnvironment::demo_->connect(QStringLiteral("MGOMEZ"));
}

const DirectDatabase& database() { return *ServedEnvironment::database_; }

// Sets the properties only; opening the dataset is left to the caller.
std::unique_ptr<ClientDataSet> servedDataSet(const QString& objectName, const QString& provider, const QString& sql)
{
    auto dataSet = std::make_unique<ClientDataSet>();
    dataSet->setObjectName(objectName);
    dataSet->setRemoteServer(appServer());
    dataSet->setProviderName(provider);
    dataSet->setCommandText(sql);
    return dataSet;
}

std::unique_ptr<ClientDataSet> employees(const QString& where)
{
    // The condition is inserted as SQL, without the word WHERE: "COD_EMPL > 2" gives "... FROM
    // PR_EMPLE WHERE COD_EMPL > 2 ORDER BY COD_EMPL", that is, employees 3 and 4. The fixed order
    // lets tests rely on row positions.
    return servedDataSet(QStringLiteral("QryEmple"), QStringLiteral("DtsPTemporal"),
                         QStringLiteral("SELECT COD_EMPL, NOM_EMPL, SAL_BASI, FEC_INGR, COD_ESCA FROM PR_EMPLE ")
                             + (where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where + u' ')
                             + QStringLiteral("ORDER BY COD_EMPL"));
}

} // namespace dataset_test
