// A change log applied to the notes provider is one transaction: within the client's error
// limit the accepted rows are stored together, past it none, and a server that dies on the
// way leaves none of them. On the backend the suite runs on (SQLite, or PostgreSQL).

#include "AppServerProcess.h"

#include "support/Failures.h"
#include "support/server/DemoServerSuite.h"

#include "data/RemoteCalls.h"
#include "data/SDCOMConnection.h"
#include "session/Session.h"
#include "platform/com/AppServer.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <future>
#include <stdexcept>
#include <thread>

using platform::Delta;
using platform::DeltaRow;
using platform::FieldDescriptor;
using platform::FieldType;
using platform::Param;
using platform::ProviderRequest;
using platform::Variant;
using test_support::AppServerProcess;
using test_support::DemoServer;

namespace {

const QString kNotes = QStringLiteral("DtsPGnNotas");

// New notes (form key, numbers 1..count) as the notes form sends them.
Delta newNotes(const QString& form, int count)
{
    Delta delta;
    delta.fields = {FieldDescriptor{QStringLiteral("FOR_NOTA"), FieldType::String, 20, true, false, true},
                    FieldDescriptor{QStringLiteral("RMT_NOTA"), FieldType::Integer, 0, true, false, true},
                    FieldDescriptor{QStringLiteral("TEM_NOTA"), FieldType::String, 50}};
    for (qint32 number = 1; number <= count; ++number) {
        DeltaRow row;
        row.kind = platform::UpdateKind::Insert;
        row.newValues = {Variant(form), Variant(number), Variant(QStringLiteral("Nota %1").arg(number))};
        delta.rows.push_back(row);
    }
    return delta;
}

// The rows of a form key's notes or files as the server reads them.
platform::DataPacket formRows(platform::AppServer& server, const QString& select, const QString& form)
{
    ProviderRequest request;
    request.commandText = select + QStringLiteral(" WHERE FOR_NOTA = :FOR_NOTA");
    request.params = {Param{QStringLiteral("FOR_NOTA"), platform::ParamType::String, platform::ParamDirection::Input,
                            Variant(form)}};
    return server.getRecords(kNotes, request);
}

int storedNotes(platform::AppServer& server, const QString& form)
{
    return formRows(server, QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS"), form).cell(0, 0).toInt();
}

int storedFiles(platform::AppServer& server, const QString& form, int number)
{
    const platform::DataPacket files = formRows(server, QStringLiteral("SELECT RMT_NOTA FROM GN_NFILE"), form);
    int count = 0;
    for (std::size_t row = 0; row < files.rowCount(); ++row)
        count += files.cell(row, 0).toInt() == number ? 1 : 0;
    return count;
}

class ApplyUpdates : public test_support::DemoServerSuite {};

struct ErrorLimitCase {
    const char* name;
    int maxErrors;
    int storedRows;
};

class ErrorLimit : public ApplyUpdates, public ::testing::WithParamInterface<ErrorLimitCase> {};

// Three new notes, the last without its form key: the database refuses it.
TEST_P(ErrorLimit, OneRefusedRowStoresTheOthersTogetherOrNothing)
{
    const ErrorLimitCase& expected = GetParam();
    const QString form = QStringLiteral("FrmLimite%1").arg(expected.name);
    Delta delta = newNotes(form, 3);
    delta.rows[2].newValues[0] = Variant::null();
    const auto connection = server_->connect();
    const platform::ApplyResult result = connection->appServer()->applyUpdates(kNotes, delta, expected.maxErrors);
    EXPECT_EQ(result.errorCount, 1);
    ASSERT_EQ(result.refusals.size(), 1u);
    EXPECT_EQ(result.refusals[0].deltaRow, 2u);
    EXPECT_FALSE(result.refusals[0].message.isEmpty());
    EXPECT_EQ(storedNotes(*connection->appServer(), form), expected.storedRows);
}

INSTANTIATE_TEST_SUITE_P(ServerSession, ErrorLimit,
                         ::testing::Values(ErrorLimitCase{"NoneAllowed", 0, 0}, ErrorLimitCase{"OneAllowed", 1, 2},
                                           ErrorLimitCase{"NoLimit", -1, 2}),
                         [](const ::testing::TestParamInfo<ErrorLimitCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// A new note keeps the number it was sent while that number is free; a missing, zero or
// taken number becomes the next one of its form key, and the answer tells which.
TEST_F(ApplyUpdates, NewNotesAreNumberedInTheTransactionThatStoresThem)
{
    const QString form = QStringLiteral("FrmNumeros");
    const auto connection = server_->connect();
    platform::AppServer& server = *connection->appServer();
    ASSERT_EQ(server.applyUpdates(kNotes, newNotes(form, 2), 0).errorCount, 0);

    struct Sent {
        Variant number;
        qint32 stored;
        bool told;
    };
    const Sent sent[] = {{Variant(qint32{2}), 3, true},
                         {Variant(qint32{0}), 4, true},
                         {Variant::null(), 5, true},
                         {Variant(qint32{9}), 9, false},
                         {Variant(qint32{-1}), 10, true}};
    Delta delta = newNotes(form, static_cast<int>(std::size(sent)));
    for (std::size_t row = 0; row < std::size(sent); ++row) {
        delta.rows[row].newValues[1] = sent[row].number;
        delta.rows[row].newValues[2] = Variant(QStringLiteral("Nueva %1").arg(row));
    }
    const platform::ApplyResult result = server.applyUpdates(kNotes, delta, 0);
    EXPECT_EQ(result.errorCount, 0);
    EXPECT_TRUE(result.refusals.empty());

    const platform::DataPacket stored =
        formRows(server, QStringLiteral("SELECT RMT_NOTA, TEM_NOTA FROM GN_NOTAS"), form);
    EXPECT_EQ(stored.rowCount(), 2 + std::size(sent));
    for (std::size_t row = 0; row < std::size(sent); ++row) {
        SCOPED_TRACE(row);
        const auto told = std::find_if(result.stored.begin(), result.stored.end(),
                                       [row](const platform::StoredRow& item) { return item.deltaRow == row; });
        ASSERT_EQ(told != result.stored.end(), sent[row].told);
        if (sent[row].told) {
            ASSERT_EQ(told->values.size(), delta.fields.size());
            EXPECT_EQ(told->values[1], Variant(sent[row].stored));
            EXPECT_TRUE(told->values[0].isEmpty() && told->values[2].isEmpty()) << "only the number is told";
        }
        const QString topic = delta.rows[row].newValues[2].toString();
        int holders = 0;
        for (std::size_t note = 0; note < stored.rowCount(); ++note) {
            if (stored.cell(note, 1).toString() == topic) {
                ++holders;
                EXPECT_EQ(stored.cell(note, 0).toInt(), sent[row].stored);
            }
        }
        EXPECT_EQ(holders, 1);
    }
}

// A change is stored only where the note still holds what the client read: a second user
// who read the same note before the first one's change is refused, and told how it stands.
// The time of the last change, rewritten by every edit, matches within half a second.
TEST_F(ApplyUpdates, AChangeToANoteAnotherUserChangedMeanwhileIsRefused)
{
    const QString form = QStringLiteral("FrmEdicion");
    const auto connection = server_->connect();
    platform::AppServer& server = *connection->appServer();
    Delta insert;
    insert.fields = {FieldDescriptor{QStringLiteral("FOR_NOTA"), FieldType::String, 20, true, false, true},
                     FieldDescriptor{QStringLiteral("RMT_NOTA"), FieldType::Integer, 0, true, false, true},
                     FieldDescriptor{QStringLiteral("TEM_NOTA"), FieldType::String, 50},
                     FieldDescriptor{QStringLiteral("DES_NOT1"), FieldType::String, 50},
                     FieldDescriptor{QStringLiteral("ACT_HORA"), FieldType::DateTime},
                     FieldDescriptor{QStringLiteral("LIT_NOTA"), FieldType::Memo}};
    insert.rows.push_back({platform::UpdateKind::Insert, {},
                           {Variant(form), Variant(qint32{1}), Variant(QStringLiteral("Original")), Variant::null(),
                            Variant::fromDate(45292.5), Variant(QStringLiteral("Texto\tlargo"))}});
    const platform::ApplyResult inserted = server.applyUpdates(kNotes, insert, 0);
    ASSERT_EQ(inserted.errorCount, 0);
    // What the client holds afterwards: what it sent, with the marks the server stored.
    std::vector<Variant> read = insert.rows[0].newValues;
    ASSERT_EQ(inserted.stored.size(), 1u);
    for (std::size_t column = 0; column < read.size(); ++column) {
        if (!inserted.stored[0].values[column].isEmpty())
            read[column] = inserted.stored[0].values[column];
    }

    const auto edit = [&](const QString& topic, const QString& line, double readTimeOffset) {
        DeltaRow row{platform::UpdateKind::Modify, read, std::vector<Variant>(read.size())};
        row.oldValues[4] = Variant::fromDate(read[4].toDate() + readTimeOffset / 86400.0);
        if (!topic.isEmpty())
            row.newValues[2] = Variant(topic);
        if (!line.isEmpty())
            row.newValues[3] = Variant(line);
        row.newValues[4] = Variant::fromDate(45292.75);
        row.newValues[5] = Variant(topic + QStringLiteral(" en el texto"));
        Delta delta{insert.fields, {row}};
        return server.applyUpdates(kNotes, delta, 0);
    };
    const platform::ApplyResult first = edit(QStringLiteral("Primero"), QString(), 0.3);
    EXPECT_EQ(first.errorCount, 0) << "a read time a fraction of a second off still matches";

    const platform::ApplyResult second = edit(QStringLiteral("Segundo"), QStringLiteral("Línea"), 0);
    ASSERT_EQ(second.refusals.size(), 1u);
    EXPECT_EQ(second.refusals[0].message, QStringLiteral("El registro ya no existe o fue cambiado por otro usuario."));
    ASSERT_EQ(second.refusals[0].currentValues.size(), insert.fields.size());
    EXPECT_EQ(second.refusals[0].currentValues[2], Variant(QStringLiteral("Primero")));

    const platform::DataPacket stored = formRows(server, QStringLiteral("SELECT TEM_NOTA, DES_NOT1 FROM GN_NOTAS"), form);
    ASSERT_EQ(stored.rowCount(), 1u);
    EXPECT_EQ(stored.cell(0, 0), Variant(QStringLiteral("Primero")));
    EXPECT_TRUE(stored.cell(0, 1).isNull()) << "nothing of the refused change is stored";
}

// A note's attached files go with it in the same transaction: a deletion that is not
// stored leaves them, one that is takes them, and the files of other notes stay.
TEST_F(ApplyUpdates, DeletingANoteDeletesItsFilesInTheSameTransaction)
{
    const QString form = QStringLiteral("FrmBorrado");
    const auto connection = server_->connect();
    platform::AppServer& server = *connection->appServer();
    ASSERT_EQ(server.applyUpdates(kNotes, newNotes(form, 2), 0).errorCount, 0);
    Delta files;
    files.fields = {FieldDescriptor{QStringLiteral("FOR_NOTA"), FieldType::String, 20, true, false, true},
                    FieldDescriptor{QStringLiteral("RMT_NOTA"), FieldType::Integer, 0, true, false, true},
                    FieldDescriptor{QStringLiteral("RUT_FILE"), FieldType::String, 250, true, false, true}};
    for (const auto& [number, path] : {std::pair{1, "/datos/acta.pdf"}, std::pair{1, "/datos/carta.odt"},
                                       std::pair{2, "/datos/otra.pdf"}}) {
        files.rows.push_back({platform::UpdateKind::Insert, {},
                              {Variant(form), Variant(qint32{number}), Variant(QString::fromLatin1(path))}});
    }
    ASSERT_EQ(server.applyUpdates(QStringLiteral("DtsPGnNfile"), files, 0).errorCount, 0);

    Delta deletion = newNotes(form, 2);
    deletion.rows[0] = {platform::UpdateKind::Delete, deletion.rows[0].newValues, {}};
    deletion.rows[1].newValues[0] = Variant::null(); // refused: past the error limit nothing is stored
    EXPECT_EQ(server.applyUpdates(kNotes, deletion, 0).errorCount, 1);
    EXPECT_EQ(storedNotes(server, form), 2);
    EXPECT_EQ(storedFiles(server, form, 1), 2);

    deletion.rows.pop_back();
    EXPECT_EQ(server.applyUpdates(kNotes, deletion, 0).errorCount, 0);
    EXPECT_EQ(storedNotes(server, form), 1);
    EXPECT_EQ(storedFiles(server, form, 1), 0);
    EXPECT_EQ(storedFiles(server, form, 2), 1);
}

// The module's connection to a network server, logged in as the demo user.
std::unique_ptr<SDCOMConnection> connectOverNetwork(const DemoServer& demo, const QString& address)
{
    demo.launchAs(QStringLiteral("DEMO"), demo.credential(QStringLiteral("DEMO")));
    gStServidor = address;
    auto connection = std::make_unique<SDCOMConnection>();
    connection->ConfigurarDesdeSesion();
    connection->setConnected(true);
    ProgramLogin(*connection);
    return connection;
}

bool running(const std::future<QString>& apply)
{
    return apply.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// On PostgreSQL, a transaction of the test's own holds a new note uncommitted: an apply
// that inserts the same key waits on it, with every row before it written, until the
// transaction ends.
class HeldKey {
public:
    HeldKey(const QString& setting, const QString& form, int number)
        : connection_(PQconnectdb(setting.mid(QStringLiteral("postgresql:").size()).toUtf8().constData()))
    {
        run(QStringLiteral("BEGIN; INSERT INTO gn_notas (for_nota, rmt_nota, tem_nota) VALUES ('%1', %2, 'retenida')")
                .arg(form)
                .arg(number),
            PGRES_COMMAND_OK);
    }
    ~HeldKey() { PQfinish(connection_); }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

    // Whether another session waits for this one's locks, as the catalog shows it.
    bool awaited() const
    {
        PGresult* result = run(QStringLiteral("SELECT count(*) FROM pg_stat_activity"
                                              " WHERE pg_backend_pid() = ANY (pg_blocking_pids(pid))"),
                               PGRES_TUPLES_OK);
        const bool waiting = QByteArray(PQgetvalue(result, 0, 0)).toInt() > 0;
        PQclear(result);
        return waiting;
    }

    void release() const { PQclear(run(QStringLiteral("ROLLBACK"), PGRES_COMMAND_OK)); }

private:
    PGresult* run(const QString& sql, ExecStatusType expected) const
    {
        PGresult* result = PQexec(connection_, sql.toUtf8().constData());
        if (PQresultStatus(result) != expected) {
            PQclear(result);
            throw std::runtime_error(sql.toStdString() + ": " + PQerrorMessage(connection_));
        }
        return result;
    }

    PGconn* connection_;
};

// On SQLite, the database beside the server: whether somebody holds a write transaction
// open, and how many of a form's notes are committed.
class SqliteWatch {
public:
    explicit SqliteWatch(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &database_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(database_, 0);
    }
    ~SqliteWatch() { sqlite3_close(database_); }
    SqliteWatch(const SqliteWatch&) = delete;
    SqliteWatch& operator=(const SqliteWatch&) = delete;

    // SQLite's write lock has one owner.
    bool writeUnderway() const
    {
        if (sqlite3_exec(database_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return true;
        sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

    int committedNotes(const QString& form) const
    {
        const QByteArray sql = QStringLiteral("SELECT count(*) FROM gn_notas WHERE for_nota = '%1'").arg(form).toUtf8();
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database_, sql.constData(), -1, &statement, nullptr);
        const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        return count;
    }

private:
    sqlite3* database_ = nullptr;
};

// SQLite has one writer and no row locks: nothing outside the server's connection can make
// its apply wait at a chosen row, and what an open transaction wrote is seen by nobody
// else. So the server is stopped again and again, and killed once it is seen holding its
// write transaction open for the tenth time, each time having run since the last (a stop
// right after the last would find it where it was), or at once when rows of the apply
// are already committed, as a transaction per row would leave them.
void stopInsideTheWrite(const SqliteWatch& watch, AppServerProcess& network, const QString& form,
                        const std::future<QString>& apply)
{
    int sightings = 0;
    qint64 ranUntil = -1;
    while (running(apply)) {
        network.suspend();
        if (watch.committedNotes(form) > 0)
            return;
        const qint64 ran = network.processorNanoseconds();
        if (ran > ranUntil && watch.writeUnderway()) {
            ranUntil = ran;
            if (++sightings == 10)
                return;
        }
        network.resume();
    }
}

// A change log of 3,000 rows: the server is killed in the middle of applying it, and after
// a restart the database holds all of them or none. On PostgreSQL the kill lands while the
// apply waits on row 1,500 (held by the test), with the rows before it written. On SQLite
// an apply may end before a stop finds it under way on a fast machine; then it is tried
// again on a form of its own, a few times, before that counts as a failure.
TEST_F(ApplyUpdates, AServerKilledDuringAnApplyLeavesNoneOrAllOfItsRows)
{
    constexpr int kRows = 3000;
    const bool onPostgres = server_->engineCode() == QStringLiteral("PG");
    const int attempts = onPostgres ? 1 : 5;
    auto network = std::make_unique<AppServerProcess>(server_->backendSetting());
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        SCOPED_TRACE(testing::Message() << "attempt " << attempt);
        const QString form = QStringLiteral("FrmCorte%1").arg(attempt);
        const Delta delta = newNotes(form, kRows);
        const auto connection = connectOverNetwork(*server_, network->address());
        const std::shared_ptr<platform::AppServer> remote = connection->appServer();
        const std::unique_ptr<HeldKey> held =
            onPostgres ? std::make_unique<HeldKey>(server_->backendSetting(), form, kRows / 2) : nullptr;
        const std::unique_ptr<SqliteWatch> watch =
            onPostgres ? nullptr : std::make_unique<SqliteWatch>(server_->databasePath());
        std::future<QString> apply = std::async(std::launch::async, [&] {
            return test_support::failureOf([&] { remote->applyUpdates(kNotes, delta, -1); });
        });
        if (held) {
            // The catalog is read until it shows the server's session waiting on the held key.
            while (running(apply) && !held->awaited())
                std::this_thread::yield();
        } else {
            stopInsideTheWrite(*watch, *network, form, apply);
        }
        if (!running(apply) && attempt < attempts) {
            network->resume();
            EXPECT_EQ(apply.get(), test_support::kNoError);
            continue;
        }
        ASSERT_TRUE(running(apply)) << "the apply ended before the server could be stopped in it, " << attempts
                                    << " times: " << apply.get().toStdString();
        network->stop(SIGKILL);
        if (held)
            held->release();
        EXPECT_NE(apply.get(), test_support::kNoError) << "the client hears that its apply did not get through";

        network = std::make_unique<AppServerProcess>(server_->backendSetting());
        const auto afterRestart = connectOverNetwork(*server_, network->address());
        const int stored = storedNotes(*afterRestart->appServer(), form);
        EXPECT_TRUE(stored == 0 || stored == kRows) << stored << " of " << kRows << " rows were stored";
        return;
    }
}

} // namespace
