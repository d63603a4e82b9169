// Many users taking numbers from one counter of varsel-appserver at once: 16 clients, each
// the module's own connection with a session of its own, take 100 numbers each, all
// together. Every number must be handed out once, none skipped, and the counter must end
// just past the last one.

#include "AppServerProcess.h"
#include "StaffLoad.h"

#include "support/server/DemoServer.h"

#include "data/RemoteCalls.h"
#include "session/Session.h"
#include "platform/com/Variant.h"
#include "platform/format/DateTime.h"

#include <QDate>

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

using platform::Variant;
using test_support::AppServerProcess;
using test_support::DemoServer;

namespace {

constexpr int kClients = 16;
constexpr int kNumbers = 100;
// The demo's permanent counter of company 1, which the demo user holds.
constexpr qint16 kCompany = 1;
constexpr qint16 kDocument = 1;

qint32 currentNumber(SDCOMConnection& client)
{
    platform::ProviderRequest request;
    request.commandText = QStringLiteral("select num_cons from gn_conse where cod_empr = 1 and cod_cons = 1");
    return client.appServer()->getRecords(QStringLiteral("DtsPTemporal"), request).cell(0, 0).toInt();
}

TEST(CounterRace, ClientsTakingNumbersAtOnceGetEachNumberOnceAndNoneSkipped)
{
    const DemoServer demo;
    // Every client logs in as the same demo user.
    AppServerProcess network(demo.backendSetting(), {QStringLiteral("--sessions-per-user"), QString::number(kClients)});
    const auto clients = test_support::loggedInClients(demo, network.address(), kClients);
    const qint32 first = currentNumber(*clients.front());

    const Variant request(platform::VariantArray::of(
        {Variant(kCompany), Variant(kDocument), Variant::fromDate(platform::fromQDate(QDate(2026, 1, 1)))}));
    std::multiset<qint32> taken;
    QStringList failures;
    std::mutex mutex;
    std::latch ready(kClients);
    std::vector<std::thread> threads;
    for (const auto& client : clients) {
        threads.emplace_back([&, connection = client.get()] {
            std::vector<qint32> mine;
            QStringList errors;
            ready.arrive_and_wait();
            for (int round = 0; round < kNumbers; ++round) {
                Variant answer;
                QString error;
                if (ExecRemoteFunctionTS(connection, QStringLiteral("TomarConsecutivo"), request, answer, error) != 0
                    || answer.toArray()[0].toInt() != 1) {
                    errors.append(error);
                    continue;
                }
                mine.push_back(answer.toArray()[1].toInt());
            }
            const std::lock_guard lock(mutex);
            taken.insert(mine.begin(), mine.end());
            failures.append(errors);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed, the first: " << failures.value(0).toStdString();
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(kClients * kNumbers));
    EXPECT_EQ(std::set<qint32>(taken.begin(), taken.end()).size(), taken.size()) << "a number was handed out twice";
    EXPECT_EQ(*taken.begin(), first);
    EXPECT_EQ(*taken.rbegin(), first + kClients * kNumbers - 1) << "a number was skipped";
    EXPECT_EQ(currentNumber(*clients.front()), first + kClients * kNumbers);
    gStServidor.clear();
}

} // namespace
