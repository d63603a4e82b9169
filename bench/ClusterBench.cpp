// Selections per second of 32 users with one varsel-appserver and with three, in the same
// run, on a PostgreSQL primary whose streaming standby answers the reading providers (the
// staff establishment of the largest company of the demo database, scale 5 unless the
// command line says otherwise). The clients of the three servers spread over them; the
// rounds alternate between one and three servers and the best of each counts. Every
// answer is checked against a single client's. The cores the clients kept busy and the
// cores the machine left idle tell whether it had any to spare for more servers.

#include "BenchSupport.h"
#include "PostgresPair.h"
#include "ServerGroup.h"
#include "StaffLoad.h"

#include "support/server/DemoServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kClients = 32;
constexpr int kServers = 3;
constexpr int kSelections = 60;
constexpr int kRounds = 3;

// Processor seconds this process (the clients) has used so far.
double clientSeconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// Idle processor seconds of the whole machine so far (/proc/stat): whether it had cores to
// spare while the clients ran.
double idleSeconds()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
    // cpu user nice system idle ...
    return fields.size() > 4 ? fields[4].toDouble() / static_cast<double>(sysconf(_SC_CLK_TCK)) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const test_support::PostgresPair pair;
    const std::unique_ptr<test_support::DemoServer> demoDatabase = bench_support::demoServer(argc, argv, 5);
    const test_support::DemoServer& demo = *demoDatabase;
    const bench_support::LargestCompany company = bench_support::largestCompany(demo.databasePath());
    test_support::ServerGroup group(pair, demo, kServers, 2 * kClients);

    const auto alone = test_support::loggedInClients(demo, group.server(0).address(), kClients);
    const auto spread = group.loggedInClients(demo, kClients);
    const platform::ProviderRequest request = test_support::staffSelection(company.code);
    const platform::DataPacket expected = alone.front()->appServer()->getRecords(test_support::kStaffProvider, request);
    if (static_cast<qint64>(expected.rowCount()) != company.occupiedPositions) {
        std::fprintf(stderr, "a single client got %zu rows, the company has %lld occupied positions\n", expected.rowCount(),
                     static_cast<long long>(company.occupiedPositions));
        return 1;
    }
    std::printf("%d clients x %d selections of the staff of company %d (%zu rows), reads on the standby, %d cores:\n",
                kClients, kSelections, company.code, expected.rowCount(), QThread::idealThreadCount());
    double best[2] = {0, 0};
    for (int round = 0; round < kRounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const double clientBefore = clientSeconds();
            const double idleBefore = idleSeconds();
            const test_support::LoadOutcome outcome =
                test_support::runSelections(side == 0 ? alone : spread, request, expected, kSelections);
            const double clientCores = (clientSeconds() - clientBefore) / outcome.seconds;
            const double idleCores = (idleSeconds() - idleBefore) / outcome.seconds;
            if (outcome.errors != 0 || outcome.mismatches != 0) {
                std::fprintf(stderr, "%d errors (%s), %d answers unlike the single client's\n", outcome.errors,
                             qPrintable(outcome.firstError), outcome.mismatches);
                return 1;
            }
            std::printf("  %d server%s: %s; cores: clients busy %.1f, machine idle %.1f\n", side == 0 ? 1 : kServers,
                        side == 0 ? "" : "s", qPrintable(test_support::describe(outcome)), clientCores, idleCores);
            best[side] = std::max(best[side], outcome.perSecond());
        }
    }
    std::printf("  best: 1 server %.0f selections/s, %d servers %.0f selections/s: %.2fx (goal >= 2.5x where cores are "
                "to spare)\n",
                best[0], kServers, best[1], best[1] / best[0]);
    return 0;
}
