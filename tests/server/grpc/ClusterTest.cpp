// Three varsel-appserver on a PostgreSQL primary with a streaming standby, under 32 users
// who select the staff establishment (read on the standby) and save notes (on the
// primary): each note stored, its topic changed, and read back at once. A third of the way through one server is killed
// with SIGKILL; two thirds through, the primary stops and the standby is promoted. The
// users' calls move on to the other servers and the servers to the promoted standby, with
// no restart: no selection may fail, every note must be stored exactly once, with its
// change, and seen by its user right after saving. How long calls took around each fault goes to the output;
// nothing here asserts on time.

#include "PostgresPair.h"
#include "ServerGroup.h"
#include "StaffLoad.h"

#include "support/server/DemoServer.h"

#include "session/Session.h"
#include "platform/com/AppServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

using platform::Variant;
using test_support::DemoServer;
using test_support::PostgresPair;
using test_support::ServerGroup;

namespace {

constexpr int kServers = 3;
constexpr int kClients = 32;
constexpr int kRounds = 30;
constexpr int kCompany = 1;

const QString kNotes = QStringLiteral("DtsPGnNotas");
const QString kForm = QStringLiteral("FrmCluster");

platform::Delta newNote(const QString& topic)
{
    return {{platform::FieldDescriptor{QStringLiteral("FOR_NOTA"), platform::FieldType::String, 20, true, false, true},
             platform::FieldDescriptor{QStringLiteral("RMT_NOTA"), platform::FieldType::Integer, 0, true, false, true},
             platform::FieldDescriptor{QStringLiteral("TEM_NOTA"), platform::FieldType::String, 50}},
            {platform::DeltaRow{platform::UpdateKind::Insert, {}, {Variant(kForm), Variant(qint32{1}), Variant(topic)}}}};
}

// The change of a stored note's topic, as the notes form sends it: the row as read, and
// the one column changed.
platform::Delta changedTopic(qint32 number, const QString& before, const QString& after)
{
    platform::Delta delta = newNote(before);
    delta.rows.front() = platform::DeltaRow{platform::UpdateKind::Modify,
                                            {Variant(kForm), Variant(number), Variant(before)},
                                            {Variant(), Variant(), Variant(after)}};
    return delta;
}

// The number the server stored a new note under.
qint32 storedNumber(const platform::ApplyResult& result)
{
    for (const platform::StoredRow& row : result.stored)
        return row.values.at(1).toInt();
    return 1;
}

platform::ProviderRequest notesOfTopic(const QString& topic)
{
    platform::ProviderRequest request;
    request.commandText = QStringLiteral("SELECT RMT_NOTA FROM GN_NOTAS WHERE FOR_NOTA = :FORMA AND TEM_NOTA = :TEMA");
    request.params = {{QStringLiteral("FORMA"), platform::ParamType::String, platform::ParamDirection::Input, Variant(kForm)},
                      {QStringLiteral("TEMA"), platform::ParamType::String, platform::ParamDirection::Input, Variant(topic)}};
    return request;
}

// One call of one client: when it began and ended, in milliseconds of the run.
struct Call {
    qint64 start = 0;
    qint64 end = 0;
};

// The longest call under way at some moment from `from` to `until`: what a user waited
// for whose call the fault caught.
qint64 longestDuring(const std::vector<Call>& calls, qint64 from, qint64 until)
{
    qint64 longest = 0;
    for (const Call& call : calls) {
        if (call.end >= from && call.start <= until)
            longest = std::max(longest, call.end - call.start);
    }
    return longest;
}

qint64 medianCall(std::vector<Call> calls)
{
    if (calls.empty())
        return 0;
    const auto middle = calls.begin() + static_cast<std::ptrdiff_t>(calls.size() / 2);
    std::nth_element(calls.begin(), middle, calls.end(),
                     [](const Call& a, const Call& b) { return a.end - a.start < b.end - b.start; });
    return middle->end - middle->start;
}

TEST(Cluster, UsersLoseNoSelectionAndNoNoteThroughAKilledServerAndAPromotedStandby)
{
    const PostgresPair pair;
    const DemoServer demo;
    ServerGroup group(pair, demo, kServers, kClients);
    const auto clients = group.loggedInClients(demo, kClients);
    const platform::ProviderRequest staff = test_support::staffSelection(kCompany);
    const platform::DataPacket expected = clients.front()->appServer()->getRecords(test_support::kStaffProvider, staff);
    ASSERT_GE(expected.rowCount(), 100u);

    std::mutex mutex;
    std::condition_variable progressed;
    int roundsDone = 0;
    int failures = 0;
    int mismatches = 0;
    int unseenNotes = 0; // saved, and not there when its user read it right after
    int refusedChanges = 0;
    QString firstRefusal;
    QString firstFailure;
    std::vector<Call> calls;
    QElapsedTimer run;
    run.start();

    std::vector<std::thread> threads;
    for (int client = 0; client < kClients; ++client) {
        threads.emplace_back([&, client, server = clients[static_cast<std::size_t>(client)]->appServer()] {
            std::vector<Call> mine;
            const auto timed = [&](auto&& work) {
                Call call{run.elapsed(), 0};
                work();
                call.end = run.elapsed();
                mine.push_back(call);
            };
            for (int round = 0; round < kRounds; ++round) {
                const QString draft = QStringLiteral("Borrador %1 ronda %2").arg(client).arg(round);
                const QString topic = QStringLiteral("Cliente %1 ronda %2").arg(client).arg(round);
                bool same = true;
                bool seen = true;
                int refused = 0;
                QString refusal;
                try {
                    timed([&] {
                        const platform::DataPacket answer = server->getRecords(test_support::kStaffProvider, staff);
                        same = answer.fields == expected.fields && answer.cells == expected.cells;
                    });
                    qint32 number = 0;
                    const auto apply = [&](const platform::Delta& delta) {
                        const platform::ApplyResult result = server->applyUpdates(kNotes, delta, 0);
                        refused += result.errorCount;
                        if (!result.refusals.empty() && refusal.isEmpty())
                            refusal = topic + QStringLiteral(": ") + result.refusals.front().message;
                        return result;
                    };
                    timed([&] { number = storedNumber(apply(newNote(draft))); });
                    // A change sent again after a lost answer would find the row changed
                    // already, and be refused, were it not answered as the first one was.
                    timed([&] { apply(changedTopic(number, draft, topic)); });
                    timed([&] { seen = server->getRecords(kNotes, notesOfTopic(topic)).rowCount() == 1; });
                } catch (const std::exception& error) {
                    const std::lock_guard lock(mutex);
                    ++failures;
                    if (firstFailure.isEmpty())
                        firstFailure = topic + QStringLiteral(": ") + QString::fromUtf8(error.what());
                }
                const std::lock_guard lock(mutex);
                mismatches += same ? 0 : 1;
                unseenNotes += seen ? 0 : 1;
                refusedChanges += refused;
                if (firstRefusal.isEmpty())
                    firstRefusal = refusal;
                ++roundsDone;
                progressed.notify_all();
            }
            const std::lock_guard lock(mutex);
            calls.insert(calls.end(), mine.begin(), mine.end());
        });
    }

    const auto waitForRounds = [&](int rounds) {
        std::unique_lock lock(mutex);
        return progressed.wait_for(lock, std::chrono::minutes(5), [&] { return roundsDone >= rounds; });
    };
    const int total = kClients * kRounds;
    bool faultsMade = waitForRounds(total / 3);
    const qint64 killed = run.elapsed();
    group.server(0).stop(SIGKILL);
    faultsMade = faultsMade && waitForRounds(2 * total / 3);
    const qint64 primaryStopped = run.elapsed();
    pair.stopPrimary();
    pair.promoteStandby();
    const qint64 promoted = run.elapsed();
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = static_cast<double>(run.elapsed()) / 1000.0;
    ASSERT_TRUE(faultsMade) << "the clients stopped making progress";

    EXPECT_EQ(failures, 0) << firstFailure.toStdString();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(unseenNotes, 0);
    EXPECT_EQ(refusedChanges, 0) << firstRefusal.toStdString();

    // Every note saved once, none twice, none lost: on the promoted standby, through a
    // server that lived through both faults.
    platform::ProviderRequest count;
    count.commandText = QStringLiteral("SELECT TEM_NOTA, COUNT(*) AS VECES FROM GN_NOTAS WHERE FOR_NOTA = :FORMA GROUP BY TEM_NOTA");
    count.params = {{QStringLiteral("FORMA"), platform::ParamType::String, platform::ParamDirection::Input, Variant(kForm)}};
    const platform::DataPacket stored = clients.at(1)->appServer()->getRecords(kNotes, count);
    std::map<QString, int> times;
    for (std::size_t row = 0; row < stored.rowCount(); ++row)
        times[stored.cell(row, 0).toStringOrEmpty().trimmed()] = stored.cell(row, 1).toInt();
    int lost = 0;
    int doubled = 0;
    for (int client = 0; client < kClients; ++client) {
        for (int round = 0; round < kRounds; ++round) {
            const int found = times[QStringLiteral("Cliente %1 ronda %2").arg(client).arg(round)];
            lost += found == 0 ? 1 : 0;
            doubled += found > 1 ? 1 : 0;
        }
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(stored.rowCount(), static_cast<std::size_t>(total));

    std::printf("%d clients x %d rounds (staff selection, note saved, changed and read) on %d servers, primary + standby, "
                "in %.1f s: %.0f selections/s; %d failed, %d notes lost, %d stored twice\n",
                kClients, kRounds, kServers, seconds, total / seconds, failures, lost, doubled);
    std::printf("  calls: median %lld ms; longest caught by the SIGKILL of a server %lld ms; longest caught by the "
                "primary's stop and the promotion (%lld ms from stop to promoted) %lld ms\n",
                static_cast<long long>(medianCall(calls)), static_cast<long long>(longestDuring(calls, killed, killed)),
                static_cast<long long>(promoted - primaryStopped),
                static_cast<long long>(longestDuring(calls, primaryStopped, promoted)));
    gStServidor.clear();
}

} // namespace
