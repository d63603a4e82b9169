/*
 * Starts a group of server processes on one database and spreads test clients over them. The
 * constructor fills servers_, addressesFor turns it into a rotated address list, and
 * loggedInClients logs each client in through its own list.
 */
#include "ServerGroup.h"

#include "StaffLoad.h"

#include "support/server/DemoServer.h"

#include <QStringList>

namespace test_support {

ServerGroup::ServerGroup(const PostgresPair& pair, const DemoServer& demo, int servers, int sessionsPerUser)
{
    const QString database = databaseNameOf(demo.backendSetting());
    pair.waitUntilCaughtUp(); // the standby has the demo rows before it is asked for them
    for (int index = 0; index < servers; ++index)
        servers_.push_back(std::make_unique<AppServerProcess>(
            pair.primarySetting(database), QStringList{QStringLiteral("--replica"), pair.standbySetting(database),
                                                       QStringLiteral("--sessions-per-user"),
                                                       QString::number(sessionsPerUser)}));
}

QString ServerGroup::addressesFor(int client) const
{
    QStringList addresses;
    // With three servers, client 4 begins at 4 % 3 = 1 and gets servers 1, 2, 0.
    for (std::size_t index = 0; index < servers_.size(); ++index)
        addresses.append(servers_[(static_cast<std::size_t>(client) + index) % servers_.size()]->address());
    return addresses.join(u',');
}

std::vector<std::unique_ptr<SDCOMConnection>> ServerGroup::loggedInClients(const DemoServer& demo, int count) const
{
    std::vector<std::unique_ptr<SDCOMConnection>> clients;
    // One login per call, since the client number decides the list; the single connection returned
    // is moved out.
    for (int client = 0; client < count; ++client)
        clients.push_back(std::move(test_support::loggedInClients(demo, addressesFor(client), 1).front()));
    return clients;
}

} // namespace test_support
