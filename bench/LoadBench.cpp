// One varsel-appserver on PostgreSQL under 32 users at once, each the module's connection
// with a session of its own, selecting the staff establishment of the largest company of
// the demo database (scale 5 unless the command line says otherwise) 200 times each:
// selections per second and the latency percentiles, every answer checked against a
// single client's. Then the cheapest remote call (the server's date) over gRPC on loopback,
// against SELECT 1 prepared on one libpq connection over TCP loopback to the cluster
// bench/run starts (VARSEL_TEST_POSTGRES_TCP_PORT), rounds taken in turn.

#include "AppServerProcess.h"
#include "BenchSupport.h"
#include "StaffLoad.h"

#include "support/server/DemoServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using test_support::Latencies;

namespace {

constexpr int kClients = 32;
const int kSelections = bench_support::quick() ? 20 : 200;
const int kRounds = bench_support::rounds(5);
const int kCallsPerRound = bench_support::quick() ? 400 : 4000;

void printLatencies(const char* what, const Latencies& latencies)
{
    std::printf("  %-44s p50 %7.1f us   p99 %7.1f us   (p99/p50 %.1f, %zu calls)\n", what,
                latencies.percentile(0.50) * 1e6, latencies.percentile(0.99) * 1e6,
                latencies.percentile(0.99) / latencies.percentile(0.50), latencies.count());
}

std::vector<double> emptyCalls(platform::AppServer& server, int count)
{
    std::vector<double> seconds;
    seconds.reserve(static_cast<std::size_t>(count));
    for (int call = 0; call < count; ++call) {
        std::vector<platform::Variant> none;
        QElapsedTimer clock;
        clock.start();
        server.invoke(QStringLiteral("BuscarFechaServidor"), none);
        seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    return seconds;
}

// The fair peer of the empty call: SELECT 1 as a prepared statement on one libpq
// connection over TCP loopback, each call timed in this process as the empty call is.
class SelectOne {
public:
    explicit SelectOne(const QString& port)
        : connection_(PQconnectdb(QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres").arg(port).toUtf8().constData()))
    {
        if (PQstatus(connection_.get()) != CONNECTION_OK) {
            std::fprintf(stderr, "libpq could not connect: %s", PQerrorMessage(connection_.get()));
            return;
        }
        const Result prepared(PQprepare(connection_.get(), kStatement, "SELECT 1", 0, nullptr));
        ready_ = PQresultStatus(prepared.get()) == PGRES_COMMAND_OK;
        if (!ready_)
            std::fprintf(stderr, "libpq could not prepare SELECT 1: %s", PQerrorMessage(connection_.get()));
    }

    bool ready() const { return ready_; }

    // Nothing when a call did not answer its one row.
    std::optional<std::vector<double>> calls(int count) const
    {
        std::vector<double> seconds;
        seconds.reserve(static_cast<std::size_t>(count));
        for (int call = 0; call < count; ++call) {
            QElapsedTimer clock;
            clock.start();
            const Result result(PQexecPrepared(connection_.get(), kStatement, 0, nullptr, nullptr, nullptr, 0));
            seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
            if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1) {
                std::fprintf(stderr, "SELECT 1 failed: %s", PQerrorMessage(connection_.get()));
                return std::nullopt;
            }
        }
        return seconds;
    }

private:
    static constexpr const char* kStatement = "select_one";
    struct Finish {
        void operator()(PGconn* connection) const { PQfinish(connection); }
    };
    struct Clear {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    using Result = std::unique_ptr<PGresult, Clear>;

    std::unique_ptr<PGconn, Finish> connection_;
    bool ready_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::unique_ptr<test_support::DemoServer> demoDatabase = bench_support::demoServer(argc, argv, 5);
    const test_support::DemoServer& demo = *demoDatabase;
    const bench_support::LargestCompany company = bench_support::largestCompany(demo.databasePath());
    // Every client logs in as the same demo user.
    test_support::AppServerProcess network(demo.backendSetting(), {QStringLiteral("--sessions-per-user"), QString::number(kClients)});

    const auto clients = test_support::loggedInClients(demo, network.address(), kClients);
    const platform::ProviderRequest request = test_support::staffSelection(company.code);
    const platform::DataPacket expected = clients.front()->appServer()->getRecords(test_support::kStaffProvider, request);
    if (static_cast<qint64>(expected.rowCount()) != company.occupiedPositions) {
        std::fprintf(stderr, "a single client got %zu rows, the company has %lld occupied positions\n", expected.rowCount(),
                     static_cast<long long>(company.occupiedPositions));
        return 1;
    }
    const test_support::LoadOutcome outcome = test_support::runSelections(clients, request, expected, kSelections);
    std::printf("%d clients x %d selections of the staff of company %d (%zu rows) on %s, %d cores:\n", kClients,
                kSelections, company.code, expected.rowCount(), qPrintable(demo.engineCode()),
                QThread::idealThreadCount());
    std::printf("  %s\n", qPrintable(test_support::describe(outcome)));
    if (outcome.errors != 0 || outcome.mismatches != 0) {
        std::fprintf(stderr, "%d errors (%s), %d answers unlike the single client's\n", outcome.errors,
                     qPrintable(outcome.firstError), outcome.mismatches);
        return 1;
    }

    const QString port = qEnvironmentVariable("VARSEL_TEST_POSTGRES_TCP_PORT");
    platform::AppServer& server = *clients.front()->appServer();
    std::optional<SelectOne> peer;
    if (!port.isEmpty()) {
        peer.emplace(port);
        if (!peer->ready() || !peer->calls(kCallsPerRound / 4)) // warms the connection and the server up
            return 1;
    }
    emptyCalls(server, kCallsPerRound / 4); // warms the connection and both programs up
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<double> calls = emptyCalls(server, kCallsPerRound);
        ours.insert(ours.end(), calls.begin(), calls.end());
        if (port.isEmpty())
            continue;
        const std::optional<std::vector<double>> selects = peer->calls(kCallsPerRound);
        if (!selects)
            return 1;
        theirs.insert(theirs.end(), selects->begin(), selects->end());
    }
    const Latencies empty(std::move(ours));
    std::printf("empty call on loopback (%d rounds in turn):\n", kRounds);
    printLatencies("BuscarFechaServidor over gRPC:", empty);
    if (port.isEmpty()) {
        std::printf("  (no SELECT 1 peer: VARSEL_TEST_POSTGRES_TCP_PORT is not set)\n");
        return 0;
    }
    const Latencies selectOne(std::move(theirs));
    printLatencies("libpq SELECT 1, prepared, over TCP:", selectOne);
    std::printf("  p50 against libpq SELECT 1: %.2fx (goal <= 1)   p99/p50: %.1f (goal <= 3)\n",
                empty.percentile(0.50) / selectOne.percentile(0.50), empty.percentile(0.99) / empty.percentile(0.50));
    return 0;
}
