#pragma once
// Many users on one varsel-appserver at once, for the load test and the load benchmark:
// each client is the module's own connection in DCOM mode, logged in with a session of
// its own, and selects the staff establishment of a company over and over while the
// others do the same. Every answer is checked against the one a single client got.

#include "data/SDCOMConnection.h"
#include "platform/com/AppServer.h"

#include <QString>

#include <memory>
#include <vector>

namespace test_support {

class DemoServer;

// Times of single calls, in seconds, sorted.
class Latencies {
public:
    explicit Latencies(std::vector<double> seconds);
    std::size_t count() const { return seconds_.size(); }
    // The nearest-rank percentile, fraction in (0, 1]; 0 without samples.
    double percentile(double fraction) const;

private:
    std::vector<double> seconds_;
};

// The staff query of the report form for a company, as the module sends it.
platform::ProviderRequest staffSelection(int company);
inline const QString kStaffProvider = QStringLiteral("DtsPLisPlanta");

// Connections of a demo user to the network server at address, each through a login of
// its own; made one after the other on the calling thread.
std::vector<std::unique_ptr<SDCOMConnection>> loggedInClients(const DemoServer& demo, const QString& address, int count,
                                                              const QString& user = QStringLiteral("DEMO"));

struct LoadOutcome {
    int selections = 0; // answered, matching or not
    int errors = 0;     // calls that raised
    int mismatches = 0; // answers that differ from the expected packet
    QString firstError;
    double seconds = 0; // wall time of the whole run
    Latencies latencies{{}};

    double perSecond() const { return seconds > 0 ? selections / seconds : 0; }
};

// Every client, on a thread of its own, runs the request `rounds` times, all starting at
// once; each answer is compared with `expected`.
LoadOutcome runSelections(const std::vector<std::unique_ptr<SDCOMConnection>>& clients,
                          const platform::ProviderRequest& request, const platform::DataPacket& expected, int rounds);

// One line of figures: selections per second and latency percentiles.
QString describe(const LoadOutcome& outcome);

} // namespace test_support
