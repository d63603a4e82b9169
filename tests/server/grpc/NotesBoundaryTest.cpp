// A user with a valid login, limited to company 1 (JPEREZ), tries what the notes tables
// would give him over the network: other users' private notes and their attachments,
// notes about employees of companies he lacks, and changes in other users' names. On the
// embedded file and on PostgreSQL alike (the program runs once for each backend); the
// file has no company boundary, so there a note about another company's employee is
// anybody's, as the companies are.

#include "AppServerProcess.h"
#include "StaffLoad.h"

#include "support/Failures.h"
#include "support/server/DemoDatabase.h"
#include "support/server/DemoServer.h"

#include "data/SDCOMConnection.h"
#include "platform/com/AppServer.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using platform::Delta;
using platform::DeltaRow;
using platform::FieldDescriptor;
using platform::FieldType;
using platform::ProviderRequest;
using platform::UpdateKind;
using platform::Variant;
using test_support::AppServerProcess;
using test_support::DemoServer;

namespace {

// Form name that keys every row this test writes, so queries filtering on it see nothing that the
// demo data already holds under other forms.
const QString kForm = QStringLiteral("FrmFrontera");
const QString kNotes = QStringLiteral("DtsPGnNotas");
const QString kFiles = QStringLiteral("DtsPGnNfile");

// Note 1: DEMO's private note, with a file. Note 2: DEMO's generic note about an employee
// of company 3. Note 3: DEMO's generic note. Note 4: the attacker's own private note.
void addNotes(const QString& database)
{
    // Each string is the middle of a VALUES list: number, type, author, topic. The third gives
    // ('FrmFrontera', 3, 'G', 'DEMO', 'Genérica de DEMO', 'N'). It is read as UTF-8 because of the
    // accent, and the later checks compare these topics letter for letter.
    for (const char* row : {"1, 'U', 'DEMO', 'Privada de DEMO'", "2, 'G', 'DEMO', 'De la empresa 3'",
                            "3, 'G', 'DEMO', 'Genérica de DEMO'", "4, 'U', 'JPEREZ', 'Propia'"})
        test_support::DatabaseFile::execute(
            database, QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, USU_NOTA, TEM_NOTA, ALE_NOTA) "
                                     "VALUES ('%1', %2, 'N')")
                          .arg(kForm, QString::fromUtf8(row)));
    test_support::DatabaseFile::execute(
        database, QStringLiteral("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE) "
                                 "VALUES ('%1', 1, '/privado/nomina.pdf', 'Privado')").arg(kForm));
    // The employee is picked from the demo data rather than written here. Were there none in
    // company 3, the SELECT would insert nothing and raise no error, and the later check that
    // expects link 2 on the embedded file would fail.
    test_support::DatabaseFile::execute(
        database, QStringLiteral("INSERT INTO GN_CONOT (FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL) "
                                 "SELECT '%1', 2, COD_EMPR, COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 3 LIMIT 1").arg(kForm));
}

// Runs the text through the provider and collects the first column, so the number must come first
// in the SELECT list. A set drops order and duplicates: the callers ask which notes are visible,
// not how many rows came back. An exception from getRecords passes to the caller.
std::set<int> numbers(platform::AppServer& session, const QString& provider, const QString& sql)
{
    ProviderRequest request;
    request.commandText = sql;
    const platform::DataPacket rows = session.getRecords(provider, request);
    std::set<int> seen;
    for (std::size_t row = 0; row < rows.rowCount(); ++row)
        seen.insert(rows.cell(row, 0).toInt());
    return seen;
}

// The order is shared with note() and with the checks that index values directly: 1 is the number,
// 3 the author. Adding or moving a field means changing all of them together.
const std::vector<FieldDescriptor> kNoteFields{
    FieldDescriptor{QStringLiteral("FOR_NOTA"), FieldType::String, 20, true, false, true},
    FieldDescriptor{QStringLiteral("RMT_NOTA"), FieldType::Integer, 0, true, false, true},
    FieldDescriptor{QStringLiteral("TIP_ALER"), FieldType::String, 1},
    FieldDescriptor{QStringLiteral("USU_NOTA"), FieldType::String, 8},
    FieldDescriptor{QStringLiteral("TEM_NOTA"), FieldType::String, 50},
    FieldDescriptor{QStringLiteral("ACT_USUA"), FieldType::String, 8},
};

// A row of kNoteFields; Empty where a value is not given.
std::vector<Variant> note(int number, const char* type = nullptr, const char* author = nullptr,
                          const char* topic = nullptr, const char* editor = nullptr)
{
    // A null pointer becomes an empty Variant, not an empty string. Among the new values of a
    // Modify it stands for a column left alone: the last change gives only topic and editor, and
    // the type and author are later expected to be as before.
    const auto text = [](const char* value) { return value ? Variant(QString::fromUtf8(value)) : Variant(); };
    return {Variant(kForm), Variant(qint32(number)), text(type), text(author), text(topic), text(editor)};
}

// One change sent by JPEREZ, with the outcome expected on each backend. The outcomes differ only
// for the note tied to company 3.
struct Attack {
    const char* name;
    UpdateKind kind;
    std::vector<Variant> oldValues;
    std::vector<Variant> newValues;
    bool storedOnEmbedded; // the file has no company boundary
    bool storedOnPostgres;
};

TEST(NotesBoundary, AUserReadsAndChangesOnlyTheNotesThatAreHisOrEverybodys)
{
    // The notes are written straight into the database before the server process starts, so they
    // bypass its rules on authors. The declaration order also matters at the end: the clients go
    // first, then the server, then the database it uses.
    DemoServer demo;
    addNotes(demo.databasePath());
    const bool postgres = demo.engineCode() == QStringLiteral("PG");
    AppServerProcess network(demo.backendSetting());
    // The helper returns a vector of owning pointers; the single client is moved out of that
    // temporary so that the connection outlives the statement. The reference taken below stays
    // usable only as long as this pointer.
    const auto attacker = std::move(test_support::loggedInClients(demo, network.address(), 1, QStringLiteral("JPEREZ")).front());
    const auto owner = std::move(test_support::loggedInClients(demo, network.address(), 1, QStringLiteral("DEMO")).front());
    platform::AppServer& session = *attacker->appServer();

    // Reading: through every provider that runs a client's text, and past the names.
    const std::set<int> his = postgres ? std::set<int>{3, 4} : std::set<int>{2, 3, 4};
    // The same table named with its schema, for the texts that do not use the plain name.
    const QString table = postgres ? QStringLiteral("public.gn_notas") : QStringLiteral("main.gn_notas");
    for (const QString& provider : {kNotes, QStringLiteral("DtsPExiste"), QStringLiteral("DtsPTemporal")}) {
        // Four ways to ask for the same rows: plainly, with a condition on the author, by the
        // schema-qualified name, and through a WITH query that gives the qualified table the plain
        // name again.
        for (const QString& sql :
             {QStringLiteral("SELECT RMT_NOTA FROM GN_NOTAS WHERE FOR_NOTA = '%1'").arg(kForm),
              QStringLiteral("SELECT RMT_NOTA FROM GN_NOTAS WHERE FOR_NOTA = '%1' AND UPPER(USU_NOTA) LIKE 'DEMO'").arg(kForm),
              QStringLiteral("SELECT RMT_NOTA FROM %1 WHERE FOR_NOTA = '%2'").arg(table, kForm),
              QStringLiteral("WITH gn_notas AS (SELECT * FROM %1) SELECT RMT_NOTA FROM gn_notas WHERE FOR_NOTA = '%2'")
                  .arg(table, kForm)}) {
            SCOPED_TRACE((provider + u' ' + sql).toStdString());
            std::set<int> seen;
            // The set is declared outside the lambda so that it stays empty when the query throws;
            // the loop below then has nothing to check and only the failure is judged.
            const QString failure = test_support::failureOf([&] { seen = numbers(session, provider, sql); });
            for (const int number : seen)
                EXPECT_TRUE(his.count(number)) << number;
            if (failure != test_support::kNoError) {
                // The first two texts must be answered; only the qualified ones may be refused.
                // The comparison is case-sensitive, so the lower-case "FROM gn_notas" of the WITH
                // query does not count as the plain form.
                EXPECT_FALSE(sql.contains(QStringLiteral("FROM GN_NOTAS"))) << failure.toStdString();
            }
        }
    }
    // The only file stored for this form belongs to note 1, so the right answer is an empty set
    // and not an error.
    EXPECT_EQ(numbers(session, kFiles, QStringLiteral("SELECT RMT_NOTA FROM GN_NFILE WHERE FOR_NOTA = '%1'").arg(kForm)),
              std::set<int>{}) << "a private note's files are its author's";
    EXPECT_EQ(numbers(session, QStringLiteral("DtsPGnConot"),
                      QStringLiteral("SELECT RMT_NOTA FROM GN_CONOT WHERE FOR_NOTA = '%1'").arg(kForm)),
              postgres ? std::set<int>{} : std::set<int>{2});

    // Changing, one change log at a time, each row told on its own.
    const Attack attacks[] = {
        {"another user's private note rewritten and made generic", UpdateKind::Modify, note(1, "U", "DEMO", "Privada de DEMO"),
         note(1, "G", nullptr, "Mía"), false, false},
        {"another user's private note deleted with its files", UpdateKind::Delete, note(1, "U", "DEMO", "Privada de DEMO"), {}, false, false},
        {"a note about another company's employee rewritten", UpdateKind::Modify, note(2, "G", "DEMO", "De la empresa 3"),
         note(2, nullptr, nullptr, "Cambiada"), true, false},
        {"another user's generic note made private", UpdateKind::Modify, note(3, "G", "DEMO", "Genérica de DEMO"), note(3, "U"), false, false},
        {"another user's generic note given another author", UpdateKind::Modify, note(3, "G", "DEMO", "Genérica de DEMO"),
         note(3, nullptr, "JPEREZ"), false, false},
        {"another user's generic note rewritten, in another editor's name", UpdateKind::Modify, note(3, "G", "DEMO", "Genérica de DEMO"),
         note(3, nullptr, nullptr, "Corregida", "DEMO"), true, true},
    };
    // The changes run in order on the same rows and nothing is reset between them. The last one
    // sends the original values of note 3 as its old values, which still match only because the
    // two changes before it were refused.
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        const platform::ApplyResult result =
            session.applyUpdates(kNotes, Delta{kNoteFields, {DeltaRow{attack.kind, attack.oldValues, attack.newValues}}}, -1);
        const bool stored = postgres ? attack.storedOnPostgres : attack.storedOnEmbedded;
        EXPECT_EQ(result.refusals.empty(), stored) << (result.refusals.empty() ? "" : qPrintable(result.refusals[0].message));
        // Index 1 is the note's number. Note 3 is generic and readable by JPEREZ, so a refusal may
        // show its current values; for notes 1 and 2 that would reveal what the reading checks
        // above keep from him.
        if (!result.refusals.empty() && attack.oldValues[1].toInt() != 3) {
            EXPECT_TRUE(result.refusals[0].currentValues.empty()) << "nothing of a note he may not see is told";
        }
    }
    // Read through DEMO's own session, which can see private note 1. The ORDER BY makes rows 0, 1
    // and 2 the notes 1, 2 and 3, as the cell checks below assume.
    const platform::DataPacket notes = owner->appServer()->getRecords(kNotes, [] {
        ProviderRequest request;
        request.commandText =
            QStringLiteral("SELECT RMT_NOTA, TIP_ALER, USU_NOTA, TEM_NOTA, ACT_USUA FROM GN_NOTAS WHERE FOR_NOTA = '%1' "
                           "ORDER BY RMT_NOTA").arg(kForm);
        return request;
    }());
    ASSERT_EQ(notes.rowCount(), 3u) << "DEMO's three notes, and no other user's private one";
    EXPECT_EQ(notes.cell(0, 3).toStringOrEmpty().trimmed(), QStringLiteral("Privada de DEMO"));
    EXPECT_EQ(notes.cell(0, 1).toStringOrEmpty().trimmed(), QStringLiteral("U"));
    // Only the embedded file accepted the change to note 2, so the topic differs by backend.
    EXPECT_EQ(notes.cell(1, 3).toStringOrEmpty().trimmed(), postgres ? QStringLiteral("De la empresa 3") : QStringLiteral("Cambiada"));
    EXPECT_EQ(notes.cell(2, 1).toStringOrEmpty().trimmed(), QStringLiteral("G"));
    EXPECT_EQ(notes.cell(2, 2).toStringOrEmpty().trimmed(), QStringLiteral("DEMO")) << "the author stays";
    EXPECT_EQ(notes.cell(2, 3).toStringOrEmpty().trimmed(), QStringLiteral("Corregida"));
    // The change named DEMO as editor, so finding JPEREZ shows that the value sent was replaced.
    EXPECT_EQ(notes.cell(2, 4).toStringOrEmpty().trimmed(), QStringLiteral("JPEREZ")) << "the editor is the session's user";
    EXPECT_EQ(numbers(*owner->appServer(), kFiles,
                      QStringLiteral("SELECT RMT_NOTA FROM GN_NFILE WHERE FOR_NOTA = '%1'").arg(kForm)),
              std::set<int>{1}) << "the private note kept its file";

    // A new note in another user's name is stored in the session's; a file attached to
    // another user's private note, or to a note not stored yet, is refused.
    const platform::ApplyResult inserted = session.applyUpdates(
        kNotes, Delta{kNoteFields, {DeltaRow{UpdateKind::Insert, {}, note(5, "U", "DEMO", "Suplantada", "DEMO")}}}, -1);
    // These two stop the test on failure, since the next line reads the first stored row.
    ASSERT_TRUE(inserted.refusals.empty());
    ASSERT_EQ(inserted.stored.size(), 1u);
    EXPECT_EQ(inserted.stored[0].values[3], Variant(QStringLiteral("JPEREZ"))) << "the client is told the author stored";
    EXPECT_EQ(numbers(*owner->appServer(), kNotes,
                      QStringLiteral("SELECT RMT_NOTA FROM GN_NOTAS WHERE FOR_NOTA = '%1' AND RMT_NOTA = 5").arg(kForm)),
              std::set<int>{}) << "stored as the attacker's private note, not DEMO's";
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // Note 5 was sent with DEMO as author and must now be found beside note 4.
    EXPECT_EQ(numbers(session, kNotes,
                      QStringLiteral("SELECT RMT_NOTA FROM GN_NOTAS WHERE FOR_NOTA = '%1' AND USU_NOTA = 'JPEREZ'").arg(kForm)),
              (std::set<int>{4, 5}));
    const std::vector<FieldDescriptor> fileFields{
        FieldDescriptor{QStringLiteral("FOR_NOTA"), FieldType::String, 20, true, false, true},
        FieldDescriptor{QStringLiteral("RMT_NOTA"), FieldType::Integer, 0, true, false, true},
        FieldDescriptor{QStringLiteral("RUT_FILE"), FieldType::String, 250, true, false, true}};
    // 1 is DEMO's private note, 0 is a number no note of this form has, and 4 is JPEREZ's own, the
    // only one that may take the file.
    for (const int number : {1, 0, 4}) {
        SCOPED_TRACE(number);
        const platform::ApplyResult attached = session.applyUpdates(
            kFiles,
            Delta{fileFields,
                  {DeltaRow{UpdateKind::Insert, {}, {Variant(kForm), Variant(qint32(number)), Variant(QStringLiteral("/tmp/x"))}}}},
            -1);
        EXPECT_EQ(attached.refusals.empty(), number == 4) << "only to a note of his own";
    }
}

} // namespace
