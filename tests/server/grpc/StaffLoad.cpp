/*
 * Measures how one app server answers the same selection asked by many clients at once.
 * loggedInClients opens the connections, staffSelection builds the request, and runSelections has
 * each connection repeat it on its own thread, checking each answer against an expected packet.
 * The times of the calls that returned go into a Latencies, from which describe prints
 * percentiles. The login goes through process-wide session globals, so the clients are set up one
 * after another before any thread starts.
 */
#include "StaffLoad.h"

#include "support/server/DemoServer.h"
#include "support/server/ModuleStatements.h"

#include "data/RemoteCalls.h"
#include "session/Session.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <latch>
#include <mutex>
#include <thread>

namespace test_support {

Latencies::Latencies(std::vector<double> seconds) : seconds_(std::move(seconds))
{
    // percentile() indexes by rank, so the times must be in ascending order; sorting once here
    // lets it stay const.
    std::sort(seconds_.begin(), seconds_.end());
}

double Latencies::percentile(double fraction) const
{
    if (seconds_.empty())
        return 0;
    // Nearest rank: of 5 times, 0.50 gives ceil(2.5) = 3, the third smallest, at index 2. The
    // clamp keeps a fraction of 0 from giving index -1, and needs the empty case to have returned
    // already.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(seconds_.size())));
    return seconds_[std::clamp<std::size_t>(rank, 1, seconds_.size()) - 1];
}

platform::ProviderRequest staffSelection(int company)
{
    platform::ProviderRequest request;
    request.commandText = module_statements::QryLisPlanta;
    request.params = {{QStringLiteral("PSMCOD_EMPR"), platform::ParamType::SmallInt, platform::ParamDirection::Input,
                       platform::Variant(static_cast<qint16>(company))}};
    return request;
}

std::vector<std::unique_ptr<SDCOMConnection>> loggedInClients(const DemoServer& demo, const QString& address, int count,
                                                              const QString& user)
{
    demo.launchAs(user, demo.credential(user));
    gStProtocolo = QStringLiteral("DCOM");
    // Both globals keep these values after the return; a caller that needs them otherwise must
    // reset them.
    gStServidor = address;
    std::vector<std::unique_ptr<SDCOMConnection>> clients;
    for (int client = 0; client < count; ++client) {
        auto connection = std::make_unique<SDCOMConnection>();
        connection->ConfigurarDesdeSesion();
        connection->setConnected(true);
        ProgramLogin(*connection);
        clients.push_back(std::move(connection));
    }
    return clients;
}

LoadOutcome runSelections(const std::vector<std::unique_ptr<SDCOMConnection>>& clients,
                          const platform::ProviderRequest& request, const platform::DataPacket& expected, int rounds)
{
    LoadOutcome outcome;
    std::vector<double> times;
    std::mutex mutex;
    // One place more than there are clients, for this thread, so that the wall clock starts only
    // once every client is ready.
    std::latch ready(static_cast<std::ptrdiff_t>(clients.size()) + 1);
    std::vector<std::thread> threads;
    for (const auto& client : clients) {
        threads.emplace_back([&, server = client->appServer()] {
            std::vector<double> mine;
            mine.reserve(static_cast<std::size_t>(rounds));
            int errors = 0;
            int mismatches = 0;
            QString firstError;
            ready.arrive_and_wait();
            for (int round = 0; round < rounds; ++round) {
                QElapsedTimer clock;
                clock.start();
                try {
                    const platform::DataPacket answer = server->getRecords(kStaffProvider, request);
                    // Taken before the comparison, so checking the cells doesn't count as latency.
                    // A call that throws adds no time; a mismatched answer does.
                    mine.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
                    if (!(answer.fields == expected.fields) || !(answer.cells == expected.cells))
                        ++mismatches;
                } catch (const std::exception& error) {
                    ++errors;
                    if (firstError.isEmpty())
                        firstError = QString::fromUtf8(error.what());
                }
            }
            // Each thread merges its own tallies once, after its last round, so the lock never
            // delays a measured call.
            const std::lock_guard lock(mutex);
            times.insert(times.end(), mine.begin(), mine.end());
            outcome.errors += errors;
            outcome.mismatches += mismatches;
            if (outcome.firstError.isEmpty())
                outcome.firstError = firstError;
        });
    }
    QElapsedTimer wall;
    ready.arrive_and_wait();
    wall.start();
    for (std::thread& thread : threads)
        thread.join();
    outcome.seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    // Counts answered calls only, and must be read before times is moved away below.
    outcome.selections = static_cast<int>(times.size());
    outcome.latencies = Latencies(std::move(times));
    return outcome;
}

QString describe(const LoadOutcome& outcome)
{
    return QStringLiteral("%1 selections in %2 s: %3 selections/s, latency p50 %4 ms, p99 %5 ms")
        .arg(outcome.selections)
        .arg(outcome.seconds, 0, 'f', 2)
        .arg(outcome.perSecond(), 0, 'f', 0)
        .arg(outcome.latencies.percentile(0.50) * 1000, 0, 'f', 2)
        .arg(outcome.latencies.percentile(0.99) * 1000, 0, 'f', 2);
}

} // namespace test_support
