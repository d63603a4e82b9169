// One varsel-appserver under many users at once: 32 clients, each the module's own
// connection logged in with a session of its own, select the staff establishment 200
// times each, all together. None may fail, and every answer must be the one a single
// client gets. The figures go to the output; nothing here asserts on time.

#include "AppServerProcess.h"
#include "StaffLoad.h"

#include "support/server/DemoServer.h"

#include "session/Session.h"

#include <gtest/gtest.h>

#include <cstdio>

using test_support::AppServerProcess;
using test_support::DemoServer;

namespace {

constexpr int kClients = 32;
constexpr int kRounds = 200;
// The largest company of the demo database at its smallest scale has a few hundred
// occupied positions: enough rows to keep the server busy, few enough for a loaded CI.
constexpr int kCompany = 1;

TEST(Load, ManyClientsAtOnceGetTheSingleClientRowsWithoutAnError)
{
    const DemoServer demo;
    // Every client logs in as the same demo user.
    AppServerProcess network(demo.backendSetting(), {QStringLiteral("--sessions-per-user"), QString::number(kClients)});
    const auto clients = test_support::loggedInClients(demo, network.address(), kClients);
    const platform::ProviderRequest request = test_support::staffSelection(kCompany);
    const platform::DataPacket expected = clients.front()->appServer()->getRecords(test_support::kStaffProvider, request);
    ASSERT_GE(expected.rowCount(), 100u);

    const test_support::LoadOutcome outcome = test_support::runSelections(clients, request, expected, kRounds);
    std::printf("%d clients x %d selections of %zu rows on %s: %s\n", kClients, kRounds, expected.rowCount(),
                qPrintable(demo.engineCode()), qPrintable(test_support::describe(outcome)));
    EXPECT_EQ(outcome.errors, 0) << outcome.firstError.toStdString();
    EXPECT_EQ(outcome.mismatches, 0);
    EXPECT_EQ(outcome.selections + outcome.errors, kClients * kRounds);
    // Every client had a session of its own, all open at once.
    EXPECT_TRUE(network.log().contains(QStringLiteral("(%1 abiertas)").arg(kClients))) << network.log().right(2000).toStdString();
    gStServidor.clear();
}

} // namespace
