// A change log applied to the notes provider is one transaction: within the client's error
// limit the accepted rows are stored together, past it none, and a server that dies on the
// way leaves none of them. On the backend the suite runs on (SQLite, or PostgreSQL).

#include "AppServerProcess.h"

#include "support/Failures.h"
#include "support/server/DemoServerSuite.h"

#include "data/RemoteCalls.h"
#include "data/SDCOMConnection.h"
#include "host/Session.h"
#include "platform/com/AppServer.h"


#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <csignal>
#include <future>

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

int storedNotes(platform::AppServer& server, const QString& form)
{
    ProviderRequest request;
    request.commandText = QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS WHERE FOR_NOTA = :FOR_NOTA");
    request.params = {Param{QStringLiteral("FOR_NOTA"), platform::ParamType::String, platform::ParamDirection::Input,
                            Variant(form)}};
    return server.getRecords(kNotes, request).cell(0, 0).toInt();
}

class ApplyUpdates : public test_support::DemoServerSuite {};

struct ErrorLimitCase {
    const char* name;
    int maxErrors;
    int storedRows;
};

class ErrorLimit : public ApplyUpdates, public ::testing::WithParamInterface<ErrorLimitCase> {};

// Three new notes, the last with the key of the first: the database refuses it.
TEST_P(ErrorLimit, OneRefusedRowStoresTheOthersTogetherOrNothing)
{
    const ErrorLimitCase& expected = GetParam();
    const QString form = QStringLiteral("FrmLimite%1").arg(expected.name);
    Delta delta = newNotes(form, 3);
    delta.rows[2].newValues[1] = Variant(qint32{1});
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

// The database beside the server: whether somebody holds a write transaction open, and
// how many of a form's notes are committed.
class DatabaseWatch {
public:
    explicit DatabaseWatch(const DemoServer& demo)
    {
        const QString setting = demo.backendSetting();
        const QString postgres = QStringLiteral("postgresql:");
        if (setting.startsWith(postgres)) {
            postgres_ = PQconnectdb(setting.mid(postgres.size()).toUtf8().constData());
        } else {
            sqlite3_open_v2(demo.databasePath().toUtf8().constData(), &sqlite_, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_busy_timeout(sqlite_, 0);
        }
    }
    ~DatabaseWatch()
    {
        if (postgres_ != nullptr)
            PQfinish(postgres_);
        sqlite3_close(sqlite_);
    }

    bool writeUnderway() const
    {
        // A transaction gets its id with its first write; SQLite's write lock has one owner.
        if (postgres_ != nullptr)
            return postgresCount("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                                 " AND backend_xid IS NOT NULL AND pid <> pg_backend_pid()") > 0;
        if (sqlite3_exec(sqlite_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return true;
        sqlite3_exec(sqlite_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

    int committedNotes(const QString& form) const
    {
        const QByteArray sql = QStringLiteral("SELECT count(*) FROM gn_notas WHERE for_nota = '%1'").arg(form).toUtf8();
        if (postgres_ != nullptr)
            return postgresCount(sql.constData());
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(sqlite_, sql.constData(), -1, &statement, nullptr);
        const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        return count;
    }

private:
    int postgresCount(const char* sql) const
    {
        PGresult* result = PQexec(postgres_, sql);
        const int count = PQresultStatus(result) == PGRES_TUPLES_OK ? QByteArray(PQgetvalue(result, 0, 0)).toInt() : -1;
        PQclear(result);
        return count;
    }

    PGconn* postgres_ = nullptr;
    sqlite3* sqlite_ = nullptr;
};

// The server dies well into its apply: stopped now and then, it is seen holding its write
// transaction open for the tenth time, or with rows of the apply already committed (as a
// transaction per row would show them).
TEST_F(ApplyUpdates, AServerKilledDuringAnApplyLeavesNoneOrAllOfItsRows)
{
    const QString form = QStringLiteral("FrmCorte");
    constexpr int kRows = 3000;
    const Delta delta = newNotes(form, kRows);
    auto network = std::make_unique<AppServerProcess>(server_->backendSetting());
    const auto connection = connectOverNetwork(*server_, network->address());
    const std::shared_ptr<platform::AppServer> remote = connection->appServer();

    const DatabaseWatch watch(*server_);
    std::future<QString> apply = std::async(std::launch::async, [&] {
        return test_support::failureOf([&] { remote->applyUpdates(kNotes, delta, -1); });
    });
    int sightings = 0;
    while (apply.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        network->suspend();
        if (watch.committedNotes(form) > 0 || (watch.writeUnderway() && ++sightings == 10))
            break;
        network->resume();
    }
    ASSERT_NE(apply.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "the apply ended before the server could be stopped in it: " << apply.get().toStdString();
    network->stop(SIGKILL);
    EXPECT_NE(apply.get(), test_support::kNoError) << "the client hears that its apply did not get through";

    network = std::make_unique<AppServerProcess>(server_->backendSetting());
    const auto afterRestart = connectOverNetwork(*server_, network->address());
    const int stored = storedNotes(*afterRestart->appServer(), form);
    EXPECT_TRUE(stored == 0 || stored == kRows) << stored << " of " << kRows << " rows were stored";
}

} // namespace
