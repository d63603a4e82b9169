#pragma once
// Several varsel-appserver on one PostgreSQL primary with its standby (PostgresPair), as a
// deployment that has outgrown one machine runs them: writes on whichever of the two takes
// them, reading providers on the standby. Each client names every server, beginning with
// a different one, so that the clients spread over the servers and each moves on to the
// next when its own stops answering.

#include "AppServerProcess.h"
#include "PostgresPair.h"

#include "data/SDCOMConnection.h"

#include <QString>

#include <memory>
#include <vector>

namespace test_support {

class DemoServer;

class ServerGroup {
public:
    ServerGroup(const PostgresPair& pair, const DemoServer& demo, int servers, int sessionsPerUser);

    AppServerProcess& server(int index) { return *servers_.at(static_cast<std::size_t>(index)); }
    int size() const { return static_cast<int>(servers_.size()); }
    // The server list a client names: every server, from the client's own one on.
    QString addressesFor(int client) const;

    // Clients of the demo user, each logged in through its own list.
    std::vector<std::unique_ptr<SDCOMConnection>> loggedInClients(const DemoServer& demo, int count) const;

private:
    std::vector<std::unique_ptr<AppServerProcess>> servers_;
};

} // namespace test_support
