// Many users keep notes of one form on one varsel-appserver at once. Each client is the
// module's own connection with a session of its own; they start together. New notes are
// numbered as the notes form does (MAX()+1 of what it read), so that two users keep
// picking the same number: every note must still be stored once, under its own number,
// and the number each client is told must be the stored one. Then several users change
// the same notes, all having read them before anyone saved: each note takes exactly one
// change, and every other is refused to the client that sent it, never stored over it.

#include "AppServerProcess.h"
#include "StaffLoad.h"

#include "support/server/DemoServer.h"

#include "session/Session.h"
#include "platform/com/AppServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdio>
#include <exception>
#include <functional>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using platform::Delta;
using platform::DeltaRow;
using platform::FieldDescriptor;
using platform::FieldType;
using platform::Param;
using platform::ProviderRequest;
using platform::Variant;
using test_support::AppServerProcess;
using test_support::DemoServer;

namespace {

constexpr int kWriters = 16;
constexpr int kNotesEach = 50;
constexpr int kEditors = 8;
constexpr int kEditedNotes = 25;

const QString kNotes = QStringLiteral("DtsPGnNotas");
const QString kForm = QStringLiteral("FrmConcurrencia");
const QString kChangedMeanwhile = QStringLiteral("El registro ya no existe o fue cambiado por otro usuario.");

const std::vector<FieldDescriptor> kNoteFields{
    FieldDescriptor{QStringLiteral("FOR_NOTA"), FieldType::String, 20, true, false, true},
    FieldDescriptor{QStringLiteral("RMT_NOTA"), FieldType::Integer, 0, true, false, true},
    FieldDescriptor{QStringLiteral("TEM_NOTA"), FieldType::String, 50},
    FieldDescriptor{QStringLiteral("ACT_HORA"), FieldType::DateTime},
};
constexpr std::size_t kNumber = 1;
constexpr std::size_t kTopic = 2;
constexpr std::size_t kChanged = 3;

platform::DataPacket formNotes(platform::AppServer& server, const QString& columns, const QString& condition = QString())
{
    ProviderRequest request;
    request.commandText = QStringLiteral("SELECT %1 FROM GN_NOTAS WHERE FOR_NOTA = :FOR_NOTA").arg(columns);
    if (!condition.isEmpty())
        request.commandText += QStringLiteral(" AND ") + condition;
    request.params = {Param{QStringLiteral("FOR_NOTA"), platform::ParamType::String, platform::ParamDirection::Input,
                            Variant(kForm)}};
    return server.getRecords(kNotes, request);
}

// The next number as the notes form picks it, from what it reads.
qint32 numberAsTheFormPicksIt(platform::AppServer& server)
{
    const platform::DataPacket highest = formNotes(server, QStringLiteral("MAX(RMT_NOTA)"));
    return highest.cell(0, 0).isNull() ? 1 : highest.cell(0, 0).toInt() + 1;
}

// The first count clients each run work(client index, its server) on a thread of its
// own, all at once; the first failure of any is kept.
QString runTogether(const std::vector<std::unique_ptr<SDCOMConnection>>& clients, int count,
                    const std::function<void(int, platform::AppServer&)>& work)
{
    std::mutex mutex;
    QString firstFailure;
    std::latch ready(count);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < static_cast<std::size_t>(count); ++index) {
        threads.emplace_back([&, index, server = clients[index]->appServer()] {
            ready.arrive_and_wait();
            try {
                work(static_cast<int>(index), *server);
            } catch (const std::exception& error) {
                const std::lock_guard lock(mutex);
                if (firstFailure.isEmpty())
                    firstFailure = QString::fromUtf8(error.what());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return firstFailure;
}

TEST(NotesConcurrency, EveryNoteIsStoredOnceUnderItsOwnNumberAndNoChangeOverwritesAnother)
{
    const DemoServer demo;
    // Every client logs in as the same demo user.
    AppServerProcess network(demo.backendSetting(), {QStringLiteral("--sessions-per-user"), QString::number(kWriters)});
    const auto clients = test_support::loggedInClients(demo, network.address(), kWriters);
    QElapsedTimer clock;
    clock.start();

    // The number each client was told for each of its notes, by topic.
    std::mutex mutex;
    std::map<QString, qint32> told;
    int refusedInserts = 0;
    int renumbered = 0; // notes whose picked number another user's note took first
    const QString insertFailure = runTogether(clients, kWriters, [&](int client, platform::AppServer& server) {
        for (int note = 0; note < kNotesEach; ++note) {
            const QString topic = QStringLiteral("Cliente %1 nota %2").arg(client).arg(note);
            const qint32 picked = numberAsTheFormPicksIt(server);
            Delta delta{kNoteFields,
                        {DeltaRow{platform::UpdateKind::Insert, {},
                                  {Variant(kForm), Variant(picked), Variant(topic), Variant::fromDate(45292.5)}}}};
            const platform::ApplyResult result = server.applyUpdates(kNotes, delta, 0);
            qint32 stored = picked;
            for (const platform::StoredRow& row : result.stored) {
                if (!row.values.at(kNumber).isEmpty()) // else the server kept the number sent
                    stored = row.values.at(kNumber).toInt();
            }
            const std::lock_guard lock(mutex);
            refusedInserts += result.errorCount;
            renumbered += stored != picked ? 1 : 0;
            told[topic] = stored;
        }
    });
    const double insertSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    ASSERT_EQ(insertFailure, QString());
    EXPECT_EQ(refusedInserts, 0);
    ASSERT_EQ(told.size(), static_cast<std::size_t>(kWriters * kNotesEach));

    platform::AppServer& reader = *clients.front()->appServer();
    const platform::DataPacket stored = formNotes(reader, QStringLiteral("RMT_NOTA, TEM_NOTA"));
    ASSERT_EQ(stored.rowCount(), told.size()) << "no note lost, none stored twice";
    std::set<qint32> numbers;
    for (std::size_t row = 0; row < stored.rowCount(); ++row) {
        const qint32 number = stored.cell(row, 0).toInt();
        numbers.insert(number);
        const auto found = told.find(stored.cell(row, 1).toString());
        ASSERT_NE(found, told.end()) << stored.cell(row, 1).toString().toStdString();
        EXPECT_EQ(found->second, number) << "the client was told the number its note is stored under";
    }
    EXPECT_EQ(numbers.size(), told.size()) << "every note has a number of its own";
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), static_cast<qint32>(told.size())) << "numbers run without gaps";

    // Every editor reads the notes before anyone saves; then all save their change.
    clock.restart();
    std::latch allRead(kEditors);
    std::map<qint32, std::vector<int>> accepted; // note number: the editors whose change was stored
    int refusedEdits = 0;
    int wronglyWorded = 0;
    const QString editFailure = runTogether(clients, kEditors, [&](int editor, platform::AppServer& server) {
        const platform::DataPacket read = formNotes(server, QStringLiteral("FOR_NOTA, RMT_NOTA, TEM_NOTA, ACT_HORA"),
                                                    QStringLiteral("RMT_NOTA <= %1").arg(kEditedNotes));
        allRead.arrive_and_wait();
        for (std::size_t row = 0; row < read.rowCount(); ++row) {
            DeltaRow change{platform::UpdateKind::Modify, {}, std::vector<Variant>(kNoteFields.size())};
            for (std::size_t column = 0; column < kNoteFields.size(); ++column)
                change.oldValues.push_back(read.cell(row, column));
            change.newValues[kTopic] = Variant(QStringLiteral("Editada por %1").arg(editor));
            change.newValues[kChanged] = Variant::fromDate(45293.5 + editor / 86400.0);
            const platform::ApplyResult result = server.applyUpdates(kNotes, Delta{kNoteFields, {change}}, -1);
            const std::lock_guard lock(mutex);
            if (result.refusals.empty()) {
                accepted[read.cell(row, kNumber).toInt()].push_back(editor);
                continue;
            }
            ++refusedEdits;
            if (result.refusals.size() != 1 || result.refusals[0].message != kChangedMeanwhile)
                ++wronglyWorded;
        }
    });
    const double editSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    ASSERT_EQ(editFailure, QString());
    std::printf("%s: %d clients x %d new notes in %.2f s, %d numbered anew; %d editors x %d notes in %.2f s, "
                "%d changes refused\n",
                qPrintable(demo.engineCode()), kWriters, kNotesEach, insertSeconds, renumbered, kEditors, kEditedNotes,
                editSeconds, refusedEdits);
    EXPECT_EQ(wronglyWorded, 0) << "each refused change is told to its client as changed by another user";
    EXPECT_EQ(refusedEdits, kEditors * kEditedNotes - kEditedNotes);
    ASSERT_EQ(accepted.size(), static_cast<std::size_t>(kEditedNotes));

    const platform::DataPacket edited = formNotes(reader, QStringLiteral("RMT_NOTA, TEM_NOTA"));
    for (std::size_t row = 0; row < edited.rowCount(); ++row) {
        const qint32 number = edited.cell(row, 0).toInt();
        if (number > kEditedNotes)
            continue;
        SCOPED_TRACE(number);
        ASSERT_EQ(accepted[number].size(), 1u) << "exactly one change of each note is stored";
        EXPECT_EQ(edited.cell(row, 1).toString(), QStringLiteral("Editada por %1").arg(accepted[number].front()))
            << "the stored change is the accepted one, not overwritten by a refused one";
    }
    gStServidor.clear();
}

} // namespace
