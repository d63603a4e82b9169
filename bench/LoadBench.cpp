// One varsel-appserver on PostgreSQL under 32 users at once, each the module's connection
// with a session of its own, selecting the staff establishment of the largest company of
// the demo database (scale 5 unless the command line says otherwise) 200 times each:
// selections per second and the latency percentiles, every answer checked against a
// single client's. Then the cheapest remote call (the server's date) over gRPC on loopback,
// against pgbench running SELECT 1 with prepared statements over TCP loopback on the
// cluster bench/run starts (VARSEL_TEST_POSTGRES_TCP_PORT), rounds taken in turn.

#include "AppServerProcess.h"
#include "BenchSupport.h"
#include "StaffLoad.h"

#include "support/server/DemoServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <optional>
#include <vector>

using test_support::Latencies;

namespace {

constexpr int kClients = 32;
constexpr int kSelections = 200;
constexpr int kRounds = 5;
constexpr int kCallsPerRound = 4000;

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

// pgbench, one client, `count` transactions of SELECT 1 over TCP; the latency of each from
// its per-transaction log (the third column, in microseconds). Nothing when it failed.
std::optional<std::vector<double>> pgbenchSelectOne(const QString& port, int count)
{
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("select1.sql"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write("SELECT 1;\n") < 0)
        return std::nullopt;
    file.close();
    const QString program = qEnvironmentVariable("VARSEL_PGBENCH", QStringLiteral("pgbench"));
    QProcess pgbench;
    pgbench.setWorkingDirectory(folder.path());
    pgbench.start(program, {QStringLiteral("-n"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                            port, QStringLiteral("--protocol=prepared"), QStringLiteral("-c"), QStringLiteral("1"),
                            QStringLiteral("-t"), QString::number(count), QStringLiteral("-f"), script,
                            QStringLiteral("--log"), QStringLiteral("--log-prefix=") + folder.filePath(QStringLiteral("tx")),
                            QStringLiteral("postgres")});
    if (!pgbench.waitForFinished(300000) || pgbench.exitStatus() != QProcess::NormalExit || pgbench.exitCode() != 0) {
        std::fprintf(stderr, "pgbench failed: %s\n", pgbench.readAllStandardError().constData());
        return std::nullopt;
    }
    std::vector<double> seconds;
    for (const QString& name : QDir(folder.path()).entryList({QStringLiteral("tx.*")}, QDir::Files)) {
        QFile log(folder.filePath(name));
        if (!log.open(QIODevice::ReadOnly))
            return std::nullopt;
        while (!log.atEnd()) {
            const QList<QByteArray> columns = log.readLine().simplified().split(' ');
            if (columns.size() >= 3)
                seconds.push_back(columns[2].toDouble() / 1e6);
        }
    }
    if (seconds.size() != static_cast<std::size_t>(count))
        return std::nullopt;
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::unique_ptr<test_support::DemoServer> demoDatabase = bench_support::demoServer(argc, argv, 5);
    const test_support::DemoServer& demo = *demoDatabase;
    const bench_support::LargestCompany company = bench_support::largestCompany(demo.databasePath());
    test_support::AppServerProcess network(demo.backendSetting());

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
    emptyCalls(server, kCallsPerRound / 4); // warms the connection and both programs up
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<double> calls = emptyCalls(server, kCallsPerRound);
        ours.insert(ours.end(), calls.begin(), calls.end());
        if (port.isEmpty())
            continue;
        const std::optional<std::vector<double>> transactions = pgbenchSelectOne(port, kCallsPerRound);
        if (!transactions)
            return 1;
        theirs.insert(theirs.end(), transactions->begin(), transactions->end());
    }
    const Latencies empty(std::move(ours));
    std::printf("empty call on loopback (%d rounds in turn):\n", kRounds);
    printLatencies("BuscarFechaServidor over gRPC:", empty);
    if (port.isEmpty()) {
        std::printf("  (no pgbench peer: VARSEL_TEST_POSTGRES_TCP_PORT is not set)\n");
        return 0;
    }
    const Latencies selectOne(std::move(theirs));
    printLatencies("pgbench SELECT 1, prepared, over TCP:", selectOne);
    std::printf("  p50 against pgbench: %.2fx (goal <= 1)   p99/p50: %.1f (goal <= 3)\n",
                empty.percentile(0.50) / selectOne.percentile(0.50), empty.percentile(0.99) / empty.percentile(0.50));
    return 0;
}
