// Opening the staff establishment of the largest company at scale 100 through the module's
// connection: over gRPC on loopback from varsel-appserver (the real program, in its own
// process), against the same open from the in-process server, rounds taken in turn in the
// same run. Prints both times and how much the network adds.

#include "AppServerProcess.h"
#include "BenchSupport.h"
#include "support/server/DemoServer.h"
#include "support/server/ModuleStatements.h"

#include "data/RemoteCalls.h"
#include "data/SDCOMConnection.h"
#include "session/Session.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kRounds = bench_support::rounds(15);

struct Opened {
    double seconds = 0;
    int rows = 0;
};

// Opens the staff query on a new dataset through whichever server it is given, so both sides run
// the same client code. Everything up to the parameter is set before the clock starts; the time
// covers open() alone, the request as well as the loading of the rows.
Opened openStaff(const std::shared_ptr<platform::AppServer>& server, int company)
{
    platform::ClientDataSet staff;
    staff.setObjectName(QStringLiteral("QryLisPlanta"));
    staff.setRemoteServer(server);
    staff.setProviderName(QStringLiteral("DtsPLisPlanta"));
    staff.setCommandText(module_statements::QryLisPlanta);
    staff.paramByName(QStringLiteral("PSMCOD_EMPR")).setType(platform::ParamType::SmallInt);
    staff.paramByName(QStringLiteral("PSMCOD_EMPR")).setValue(platform::Variant(static_cast<qint16>(company)));
    QElapsedTimer clock;
    clock.start();
    staff.open();
    // Values in braces are evaluated from left to right, so the clock is read before the records
    // are counted.
    return {static_cast<double>(clock.nsecsElapsed()) / 1e9, staff.recordCount()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::unique_ptr<test_support::DemoServer> demoDatabase = bench_support::demoServer(argc, argv);
    test_support::DemoServer& demo = *demoDatabase;
    // Its count of occupied positions comes straight from the database and serves below as the row
    // count both sides must reach.
    const bench_support::LargestCompany company = bench_support::largestCompany(demo.databasePath());

    // Works on the same database file as the in-process server, so both sides answer from the same
    // data.
    test_support::AppServerProcess network(demo.databasePath());
    const auto inProcess = demo.connect();
    demo.launchAs(QStringLiteral("DEMO"), demo.credential(QStringLiteral("DEMO")));
    // The address and the session of launchAs() are in place before ConfigurarDesdeSesion() sets
    // up the connection, which is then opened and logged in to before its first request.
    gStServidor = network.address();
    SDCOMConnection remote;
    remote.ConfigurarDesdeSesion();
    remote.setConnected(true);
    ProgramLogin(remote);

    // The same statement and parameter as in openStaff(), built in a lambda called on the spot so
    // that the request can be const.
    const platform::ProviderRequest request = [&] {
        platform::ProviderRequest staff;
        staff.commandText = module_statements::QryLisPlanta;
        staff.params = {{QStringLiteral("PSMCOD_EMPR"), platform::ParamType::SmallInt, platform::ParamDirection::Input,
                         platform::Variant(static_cast<qint16>(company.code))}};
        return staff;
    }();
    const platform::DataPacket local = inProcess->appServer()->getRecords(QStringLiteral("DtsPLisPlanta"), request);
    const platform::DataPacket overNetwork = remote.appServer()->getRecords(QStringLiteral("DtsPLisPlanta"), request);
    // Field descriptions and cell values have to agree before anything is timed; a faster answer
    // with other rows would mean nothing. These two requests also mean that neither side meets the
    // query for the first time in round 0.
    if (!(local.fields == overNetwork.fields) || !(local.cells == overNetwork.cells)) {
        std::fprintf(stderr, "the rows over the network differ from the rows in-process\n");
        return 1;
    }

    std::vector<double> inProcessSeconds;
    std::vector<double> networkSeconds;
    // Each round times both sides back to back, so the ratio of one round sees one load of
    // the machine; the median of the rounds' ratios is what the network adds.
    std::vector<double> ratios;
    int rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Opened here = openStaff(inProcess->appServer(), company.code);
        const Opened there = openStaff(remote.appServer(), company.code);
        // Two equal counts could both be short, so they are checked against the database's own
        // count as well.
        if (here.rows != there.rows || here.rows != company.occupiedPositions) {
            std::fprintf(stderr, "row counts differ: in-process %d, network %d, occupied positions %lld\n", here.rows,
                         there.rows, static_cast<long long>(company.occupiedPositions));
            return 1;
        }
        rows = here.rows;
        inProcessSeconds.push_back(here.seconds);
        networkSeconds.push_back(there.seconds);
        ratios.push_back(there.seconds / here.seconds);
    }

    // The rates printed below use each side's fastest round, and these two may come from different
    // rounds; the percentage does not use them.
    const double localBest = bench_support::best(inProcessSeconds);
    const double remoteBest = bench_support::best(networkSeconds);
    std::printf("staff establishment of company %d over the network: %d rows (best of %d)\n", company.code, rows, kRounds);
    std::printf("  in-process into the client dataset:        %10.0f rows/s (%.3f s)\n", rows / localBest, localBest);
    std::printf("  gRPC on loopback into the client dataset:  %10.0f rows/s (%.3f s)\n", rows / remoteBest, remoteBest);
    std::sort(ratios.begin(), ratios.end());
    const double medianRatio = ratios[ratios.size() / 2];
    // A median ratio of 1.12 prints as 12.0 %. The goal is only printed: the program returns 0
    // whether or not it is met, and 1 when rows differ.
    std::printf("  network added (median of the rounds):      %9.1f %% (goal <= 15 %%)\n", (medianRatio - 1) * 100);
    return 0;
}
