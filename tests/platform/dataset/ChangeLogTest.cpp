// The change log of a client dataset applied to the real server's notes provider: what
// the delta carries, what the server writes, and how each reconcile action leaves a row
// the server refused because another user got there first.

#include "ServedData.h"

#include "data/SDCOMConnection.h"
#include "platform/errors/errors.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace dataset_test;

namespace {

// Positions in the SELECT list of notes(), counted from zero: FOR_NOTA is 0, so RMT_NOTA is 1 and
// DES_NOT1 is 3. The tests index the value lists of delta rows and reconcile errors with them, so
// reordering that SELECT means changing these too.
constexpr std::size_t kNumber = 1; // RMT_NOTA
constexpr std::size_t kSubject = 2; // TEM_NOTA
constexpr std::size_t kLine = 3;    // DES_NOT1

// Compared as a whole with the refusal of a change or delete whose row was removed meanwhile, both
// when a handler receives it and when it is raised as an exception.
const QString kGone = QStringLiteral("El registro ya no existe o fue cambiado por otro usuario.");

// Notes of the form "FrmPrueba": (FrmPrueba, 1..4) as the tests find them.
std::unique_ptr<ClientDataSet> notes(const std::shared_ptr<AppServer>& server = appServer())
{
    // ORDER BY RMT_NOTA is what lets the tests say setRecNo(2) and mean note 2. The dataset is
    // returned closed, so the caller decides when the rows are fetched.
    auto data = servedDataSet(QStringLiteral("QryNotas"), QStringLiteral("DtsPGnNotas"),
                              QStringLiteral("SELECT FOR_NOTA, RMT_NOTA, TEM_NOTA, DES_NOT1, FEC_NOTA FROM GN_NOTAS"
                                             " WHERE FOR_NOTA = :P_FOR_NOTA ORDER BY RMT_NOTA"));
    // The server can be given so that the same query also runs over a second user's connection;
    // without an argument it is the one from appServer().
    data->setRemoteServer(server);
    data->paramByName(QStringLiteral("P_FOR_NOTA")).setAsString(QStringLiteral("FrmPrueba"));
    return data;
}

// What the database holds now, read beside the server.
QString subjectOnServer(int number)
{
    // Asked through database() and not through the dataset under test, so a title that exists only
    // in the client's rows cannot pass for a stored one. A note that does not exist gives an
    // invalid QVariant, which becomes a marker no test uses as a title.
    const QVariant subject = database().value(
        QStringLiteral("SELECT TEM_NOTA FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba' AND RMT_NOTA = %1").arg(number));
    return subject.isValid() ? subject.toString() : QStringLiteral("<ninguna>");
}

// Another user's hand on the database, between our fetch and our apply.
void meanwhile(const QString& sql) { database().exec(sql); }

// Edits whatever row the cursor is on, so callers position first. The posted title stays in the
// client's change log until applyUpdates sends it.
void renameCurrent(ClientDataSet& dataSet, const QString& subject)
{
    dataSet.edit();
    dataSet.fieldByName(QStringLiteral("TEM_NOTA")).setAsString(subject);
    dataSet.post();
}

// DES_NOT1 and FEC_NOTA are left unset, so an inserted row carries nulls there. The cursor ends on
// the new note, which lets a caller delete it straight away.
void appendNote(ClientDataSet& dataSet, qint32 number, const QString& subject)
{
    dataSet.append();
    dataSet.fieldByName(QStringLiteral("FOR_NOTA")).setAsString(QStringLiteral("FrmPrueba"));
    dataSet.fieldByName(QStringLiteral("RMT_NOTA")).setAsInteger(number);
    dataSet.fieldByName(QStringLiteral("TEM_NOTA")).setAsString(subject);
    dataSet.post();
}

// Gives the tests the same starting point: four known notes in the database and an open dataset
// that has fetched them. Tests add their own edits to the dataset and the other user's edits to
// the database.
class ChangeLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The DELETE has to come first: earlier tests leave notes such as 5, 6 or 7 behind, and
        // notes 1 to 4 would collide with their own keys on the second run. The dataset is opened
        // after the seeding, so what it holds as original values are these rows.
        database().exec(QStringLiteral(
            "DELETE FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba';"
            "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA, DES_NOT1, FEC_NOTA, TIP_ALER) VALUES"
            " ('FrmPrueba', 1, 'Vacaciones', 'Solicitud aprobada', '2024-03-01 08:00:00', 'G'),"
            " ('FrmPrueba', 2, 'Incapacidad', 'Radicada en la EPS', '2024-03-04 09:30:00', 'G'),"
            " ('FrmPrueba', 3, 'Capacitación', 'Curso de hojas de cálculo', '2024-03-05 10:15:00', 'G'),"
            " ('FrmPrueba', 4, 'Traslado', 'A la sede norte', '2024-03-06 11:45:00', 'G');"));
        data = notes();
        data->open();
    }

    // Open and on note 1 when a test body begins; several tests rely on that and edit or delete
    // without moving first.
    std::unique_ptr<ClientDataSet> data;
};

} // namespace

TEST_F(ChangeLog, DeltaCarriesEachKindOfChangeInOrder)
{
    // The changes are made in the order modify, insert, delete, while the deleted note is the
    // first row of the set. The delta therefore has to follow the order of the changes and not
    // that of the rows.
    data->setRecNo(2);
    renameCurrent(*data, QStringLiteral("Incapacidad médica"));
    renameCurrent(*data, QStringLiteral("Incapacidad prorrogada")); // still one change for the row
    appendNote(*data, 5, QStringLiteral("Nueva"));
    data->first();
    data->deleteRecord();
    EXPECT_EQ(data->changeCount(), 3);

    const Delta delta = data->delta();
    // An assertion that stops the test, because the lines below index the three rows.
    ASSERT_EQ(delta.rows.size(), 3U);
    // Delta and data packet describe the same columns in the same order, so one column position
    // serves for both.
    EXPECT_EQ(delta.fields, data->data().fields);
    EXPECT_TRUE(delta.fields[0].key && delta.fields[kNumber].key) << "the table's key travels marked";
    EXPECT_EQ(delta.rows[0].kind, UpdateKind::Modify);
    // The old value is the fetched title; the intermediate "Incapacidad médica" leaves no trace.
    EXPECT_EQ(delta.rows[0].oldValues[kSubject], Variant(u"Incapacidad"));
    // A modified row has one slot per column, and the columns that were not touched hold an empty
    // Variant. That is different from null: the inserted row below reports its unset DES_NOT1 as
    // null.
    EXPECT_EQ(delta.rows[0].newValues,
              (std::vector<Variant>{Variant(), Variant(), Variant(u"Incapacidad prorrogada"), Variant(), Variant()}));
    EXPECT_EQ(delta.rows[1].kind, UpdateKind::Insert);
    // An insert has no old values and a delete no new ones: the list itself is empty, it does not
    // hold empty slots.
    EXPECT_TRUE(delta.rows[1].oldValues.empty());
    EXPECT_EQ(delta.rows[1].newValues[kNumber], Variant(5));
    EXPECT_TRUE(delta.rows[1].newValues[kLine].isNull());
    EXPECT_EQ(delta.rows[2].kind, UpdateKind::Delete);
    EXPECT_EQ(delta.rows[2].oldValues[kSubject], Variant(u"Vacaciones"));
    EXPECT_TRUE(delta.rows[2].newValues.empty());
}

TEST_F(ChangeLog, AcceptedChangesLeaveTheLogAndAreWhatTheServerHolds)
{
    data->setRecNo(2);
    renameCurrent(*data, QStringLiteral("Incapacidad prorrogada"));
    appendNote(*data, 5, QStringLiteral("Nueva"));
    data->first();
    data->deleteRecord();
    // The result is the number of refused rows, and -1 sets no limit on them. Zero means the three
    // changes were stored.
    EXPECT_EQ(data->applyUpdates(-1), 0);
    EXPECT_EQ(data->changeCount(), 0);
    // Four fetched, one added and one deleted.
    EXPECT_EQ(data->recordCount(), 4);
    EXPECT_EQ(subjectOnServer(1), QStringLiteral("<ninguna>"));
    EXPECT_EQ(subjectOnServer(2), QStringLiteral("Incapacidad prorrogada"));
    EXPECT_EQ(subjectOnServer(5), QStringLiteral("Nueva"));
    EXPECT_EQ(data->applyUpdates(-1), 0) << "nothing left to send";

    // A second dataset fetches the notes afresh, so the rows the first one kept after applying are
    // compared with a new reading of the server.
    const auto again = notes();
    again->open();
    const DataPacket fetched = again->data();
    const DataPacket held = data->data();
    EXPECT_EQ(fetched.rowCount(), held.rowCount());
    // The count check above does not stop the test, so the shorter packet bounds the loop and no
    // cell is read past its end.
    for (std::size_t row = 0; row < std::min(fetched.rowCount(), held.rowCount()); ++row) {
        for (const std::size_t column : {kNumber, kSubject})
            EXPECT_EQ(fetched.cell(row, column), held.cell(row, column)) << "row " << row;
    }
}

// Two new notes with numbers another user took meanwhile: the server numbers them, and the
// rows show the numbers they were stored under.
TEST_F(ChangeLog, NewRowsShowTheNumbersTheServerGaveThem)
{
    // Both numbers were free when fetched. The other user then takes 5, so "Primera" is stored as
    // 6, the number "Segunda" was going to use, and "Segunda" is stored as 7.
    appendNote(*data, 5, QStringLiteral("Primera"));
    appendNote(*data, 6, QStringLiteral("Segunda"));
    meanwhile(QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA) VALUES ('FrmPrueba', 5, 'Ajena')"));
    EXPECT_EQ(data->applyUpdates(-1), 0);
    EXPECT_EQ(data->changeCount(), 0);
    // Searched by title, because the number is the value expected to have changed. Finding it must
    // succeed before the number is read from the current row.
    ASSERT_TRUE(data->locate(QStringLiteral("TEM_NOTA"), {Variant(u"Primera")}));
    EXPECT_EQ(data->fieldByName(QStringLiteral("RMT_NOTA")).asInteger(), 6);
    ASSERT_TRUE(data->locate(QStringLiteral("TEM_NOTA"), {Variant(u"Segunda")}));
    EXPECT_EQ(data->fieldByName(QStringLiteral("RMT_NOTA")).asInteger(), 7);
    EXPECT_EQ(subjectOnServer(5), QStringLiteral("Ajena"));
    EXPECT_EQ(subjectOnServer(6), QStringLiteral("Primera"));
    EXPECT_EQ(subjectOnServer(7), QStringLiteral("Segunda"));
}

TEST_F(ChangeLog, InsertedThenDeletedLeavesNothingAndModifiedThenDeletedSendsTheOriginal)
{
    // The server has not heard of this note, so deleting it takes the insert out of the log and
    // does not add a delete.
    appendNote(*data, 5, QStringLiteral("Borrador"));
    data->deleteRecord();
    EXPECT_EQ(data->changeCount(), 0);

    // Here the row does exist on the server, so the edit and the delete fold into a single delete.
    // Its old values must be the fetched ones: "Vacaciones", not the title edited a moment before.
    data->first();
    renameCurrent(*data, QStringLiteral("Vacaciones colectivas"));
    data->deleteRecord();
    const Delta delta = data->delta();
    ASSERT_EQ(delta.rows.size(), 1U);
    EXPECT_EQ(delta.rows[0].kind, UpdateKind::Delete);
    EXPECT_EQ(delta.rows[0].oldValues[kSubject], Variant(u"Vacaciones"));
    EXPECT_EQ(data->applyUpdates(-1), 0);
    EXPECT_EQ(subjectOnServer(1), QStringLiteral("<ninguna>"));
    EXPECT_EQ(subjectOnServer(5), QStringLiteral("<ninguna>"));
}

// One reconcile action and the state it must leave. The number, subject and line are those of our
// row in the client; the last field is the title of note 2 in the database, which tells whether
// our change got there.
struct ReconcileCase {
    // Becomes the suffix of the test's name, so it must be unique in the list and made of
    // characters GoogleTest accepts in names.
    const char* name;
    ReconcileAction action;
    // 1 means the refused change is still pending; 0 means it was resent, absorbed or undone.
    int changesAfter;
    qint32 numberAfter;
    const char16_t* subjectAfter;
    const char16_t* lineAfter;
    const char16_t* subjectOnServerAfter;
};

// Takes the parameter through WithParamInterface because ChangeLog already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class ReconcileActions : public ChangeLog, public ::testing::WithParamInterface<ReconcileCase> {};

// We renumber note 2 as 5 and retitle it; meanwhile another user added a note 5 and
// rewrote note 2's first line. The server refuses our row (the key is taken) and tells
// how note 2 stands now.
TEST_P(ReconcileActions, EachActionLeavesTheRowAsTheToolkitDoes)
{
    const ReconcileCase& expected = GetParam();
    // The other user works through a connection and an application server of their own, and
    // applies first, so both of their changes are stored before ours are sent.
    const auto otherConnection = connectAnotherUser();
    const auto theirs = notes(otherConnection->appServer());
    theirs->open();
    appendNote(*theirs, 5, QStringLiteral("Nota del otro usuario"));
    theirs->setRecNo(2);
    theirs->edit();
    theirs->fieldByName(QStringLiteral("DES_NOT1")).setAsString(QStringLiteral("Cambiada por otro usuario"));
    theirs->post();
    ASSERT_EQ(theirs->applyUpdates(-1), 0);

    data->setRecNo(2);
    // Taken before the edit, since the key cannot be used to find the row again: it ends as 5
    // after Skip and as 2 after Cancel.
    const Bookmark ours = data->bookmark();
    data->edit();
    data->fieldByName(QStringLiteral("RMT_NOTA")).setAsInteger(5);
    data->fieldByName(QStringLiteral("TEM_NOTA")).setAsString(QStringLiteral("Incapacidad larga"));
    data->post();
    // Moves off the edited row, so that the check inside the handler shows that applyUpdates went
    // to the refused row by itself.
    data->first();

    std::vector<ReconcileError> seen;
    data->onReconcileError = [&](ClientDataSet& dataSet, const ReconcileError& error, UpdateKind kind) {
        seen.push_back(error);
        EXPECT_EQ(kind, UpdateKind::Modify);
        EXPECT_EQ(dataSet.fieldByName(QStringLiteral("TEM_NOTA")).asString(), QStringLiteral("Incapacidad larga"))
            << "positioned on the refused row";
        // For Correct the handler has to repair the row before returning: number 2 again, which
        // frees it from the clash with note 5, and a new title. The edit is left open here and
        // applyUpdates takes it from there.
        if (expected.action == ReconcileAction::Correct) {
            dataSet.edit();
            dataSet.fieldByName(QStringLiteral("RMT_NOTA")).setAsInteger(2);
            dataSet.fieldByName(QStringLiteral("TEM_NOTA")).setAsString(QStringLiteral("Incapacidad corregida"));
        }
        return expected.action;
    };
    // The refusal counts even for Correct, where the repaired row is stored within this same call.
    EXPECT_EQ(data->applyUpdates(-1), 1);
    ASSERT_EQ(seen.size(), 1U);
    // Only the beginning is compared; what follows is SQLite's own wording about the constraint.
    EXPECT_TRUE(seen[0].message.startsWith(QStringLiteral("Ya existe un registro con la misma clave.\nDetalle: UNIQUE constraint failed")))
        << seen[0].message.toStdString();
    EXPECT_EQ(seen[0].oldValues[kNumber], Variant(2));
    EXPECT_EQ(seen[0].newValues[kNumber], Variant(5));
    EXPECT_EQ(seen[0].newValues[kSubject], Variant(u"Incapacidad larga"));
    EXPECT_TRUE(seen[0].newValues[kLine].isEmpty()) << "a column we did not change is not sent";
    // The current values cover the full set of columns, unlike the new values, so they can be
    // indexed once the size is confirmed.
    ASSERT_EQ(seen[0].currentValues.size(), seen[0].fields.size());
    // The current values are those of the row under our old key 2, not of the note that holds the
    // wanted key 5: the title is still "Incapacidad" and the line is the other user's.
    EXPECT_EQ(seen[0].currentValues[kSubject], Variant(u"Incapacidad"));
    EXPECT_EQ(seen[0].currentValues[kLine], Variant(u"Cambiada por otro usuario"));

    EXPECT_EQ(data->changeCount(), expected.changesAfter);
    ASSERT_TRUE(data->bookmarkValid(ours));
    data->gotoBookmark(ours);
    // The row stays second whatever the action, also when it keeps number 5.
    EXPECT_EQ(data->recNo(), 2);
    EXPECT_EQ(data->fieldByName(QStringLiteral("RMT_NOTA")).asInteger(), expected.numberAfter);
    EXPECT_EQ(data->fieldByName(QStringLiteral("TEM_NOTA")).asString(), QString::fromUtf16(expected.subjectAfter));
    EXPECT_EQ(data->fieldByName(QStringLiteral("DES_NOT1")).asString(), QString::fromUtf16(expected.lineAfter));
    EXPECT_EQ(subjectOnServer(2), QString::fromUtf16(expected.subjectOnServerAfter));
    // No action may overwrite the note the other user stored under 5.
    EXPECT_EQ(subjectOnServer(5), QStringLiteral("Nota del otro usuario"));
}

// Skip and Abort keep our values and the pending change; with a single refusal they look alike,
// and the test after this one tells them apart. Merge keeps our number and title, takes the
// server's line and clears the log without sending. Correct stores the repaired row. Cancel
// returns to the values first fetched, Refresh to those the server holds now, which is why only
// their line differs.
INSTANTIATE_TEST_SUITE_P(
    ClientDataSet, ReconcileActions,
    ::testing::Values(
        ReconcileCase{"Skip", ReconcileAction::Skip, 1, 5, u"Incapacidad larga", u"Radicada en la EPS", u"Incapacidad"},
        ReconcileCase{"Abort", ReconcileAction::Abort, 1, 5, u"Incapacidad larga", u"Radicada en la EPS", u"Incapacidad"},
        ReconcileCase{"Merge", ReconcileAction::Merge, 0, 5, u"Incapacidad larga", u"Cambiada por otro usuario",
                      u"Incapacidad"},
        ReconcileCase{"Correct", ReconcileAction::Correct, 0, 2, u"Incapacidad corregida", u"Radicada en la EPS",
                      u"Incapacidad corregida"},
        ReconcileCase{"Cancel", ReconcileAction::Cancel, 0, 2, u"Incapacidad", u"Radicada en la EPS", u"Incapacidad"},
        ReconcileCase{"Refresh", ReconcileAction::Refresh, 0, 2, u"Incapacidad", u"Cambiada por otro usuario",
                      u"Incapacidad"}),
    [](const ::testing::TestParamInfo<ReconcileCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Notes 1 and 3 are gone, note 2 is not, so the replies are refused, accepted, refused. Abort on
// the first refusal must not lose count of the other one or hold back the accepted row.
TEST_F(ChangeLog, AbortKeepsTheRemainingRefusalsWithoutAskingAndAcceptedRowsStillLeave)
{
    renameCurrent(*data, QStringLiteral("A1"));
    data->next();
    renameCurrent(*data, QStringLiteral("B1"));
    data->next();
    renameCurrent(*data, QStringLiteral("C1"));
    meanwhile(QStringLiteral("DELETE FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba' AND RMT_NOTA IN (1, 3)"));
    int asked = 0;
    data->onReconcileError = [&asked](ClientDataSet&, const ReconcileError& error, UpdateKind) {
        ++asked;
        EXPECT_EQ(error.message, kGone);
        EXPECT_TRUE(error.currentValues.empty()) << "the row is gone";
        return ReconcileAction::Abort;
    };
    // Both refusals are counted although the handler was asked once.
    EXPECT_EQ(data->applyUpdates(-1), 2);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(data->changeCount(), 2) << "the accepted second row left the log";
    EXPECT_EQ(subjectOnServer(2), QStringLiteral("B1"));
}

TEST_F(ChangeLog, CancelOfARefusedInsertRemovesItAndOfARefusedDeleteBringsTheRowBack)
{
    // Builds a handler that notes the error in the given list and answers Cancel. It keeps a
    // reference, so the list has to live as long as the handler may be called.
    const auto cancel = [](std::vector<ReconcileError>& seen) {
        return [&seen](ClientDataSet&, const ReconcileError& error, UpdateKind) {
            seen.push_back(error);
            return ReconcileAction::Cancel;
        };
    };
    data->deleteRecord(); // note 1
    // Note 1 is already gone when our delete arrives, so the delete is refused.
    meanwhile(QStringLiteral("DELETE FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba' AND RMT_NOTA = 1"));
    std::vector<ReconcileError> seen;
    data->onReconcileError = cancel(seen);
    EXPECT_EQ(data->applyUpdates(-1), 1);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].kind, UpdateKind::Delete);
    EXPECT_EQ(seen[0].message, kGone);
    EXPECT_EQ(data->changeCount(), 0);
    // Cancel restores the row in the client only; the database no longer has it.
    EXPECT_EQ(data->recordCount(), 4);
    EXPECT_TRUE(data->locate(QStringLiteral("TEM_NOTA"), {Variant(u"Vacaciones")}));

    // A file path another user attached to note 2 meanwhile: the key is taken.
    database().exec(QStringLiteral("DELETE FROM GN_NFILE WHERE FOR_NOTA = 'FrmPrueba'"));
    // Notes do not serve for a refused insert, because the server gives a taken number a new one.
    // An attached file keeps its key, so the duplicate is refused.
    const auto files = servedDataSet(QStringLiteral("QryArchivos"), QStringLiteral("DtsPGnNfile"),
                                     QStringLiteral("SELECT FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE FROM GN_NFILE"
                                                    " WHERE FOR_NOTA = :P_FOR_NOTA"));
    files->paramByName(QStringLiteral("P_FOR_NOTA")).setAsString(QStringLiteral("FrmPrueba"));
    files->open();
    files->append();
    files->fieldByName(QStringLiteral("FOR_NOTA")).setAsString(QStringLiteral("FrmPrueba"));
    files->fieldByName(QStringLiteral("RMT_NOTA")).setAsInteger(2);
    files->fieldByName(QStringLiteral("RUT_FILE")).setAsString(QStringLiteral("/datos/acta.pdf"));
    files->fieldByName(QStringLiteral("DES_FILE")).setAsString(QStringLiteral("Nuestra"));
    files->post();
    meanwhile(QStringLiteral("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE)"
                             " VALUES ('FrmPrueba', 2, '/datos/acta.pdf', 'Ajena')"));
    // Both handlers write to the same list, so the earlier refusal is removed before counting
    // again.
    seen.clear();
    files->onReconcileError = cancel(seen);
    EXPECT_EQ(files->applyUpdates(-1), 1);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].kind, UpdateKind::Insert);
    ASSERT_EQ(seen[0].currentValues.size(), seen[0].fields.size()) << "a taken key comes with the row holding it";
    // DES_FILE is the fourth column of this query. For an insert the current values are those of
    // the row that already has the key.
    EXPECT_EQ(seen[0].currentValues[3], Variant(u"Ajena"));
    EXPECT_EQ(files->changeCount(), 0);
    // The cancelled insert disappears and the other user's row is not brought in its place.
    EXPECT_EQ(files->recordCount(), 0);
}

// An error limit and what it leaves: the changes still in the log and the titles of notes 1 and 3
// in the database. Note 2 is the one refused.
struct ErrorLimitCase {
    const char* name;
    int maxErrors;
    int changesAfter;
    const char16_t* firstOnServer;
    const char16_t* thirdOnServer;
};

class ErrorLimit : public ChangeLog, public ::testing::WithParamInterface<ErrorLimitCase> {};

// Three retitled notes; the second is gone on the server. Within the error limit the
// other two are stored together; past it the server stores none, and every row stays in
// the log, ready to be sent again.
TEST_P(ErrorLimit, PastTheLimitNothingIsStoredAndEveryRowStaysInTheLog)
{
    const ErrorLimitCase& expected = GetParam();
    // The cursor ends on note 4, which is not changed.
    for (const char* subject : {"N1", "N2", "N3"}) {
        renameCurrent(*data, QString::fromLatin1(subject));
        data->next();
    }
    meanwhile(QStringLiteral("DELETE FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba' AND RMT_NOTA = 2"));
    // A handler is needed, since without one the refusal would be raised as an exception. Skip
    // leaves the refused row in the log, so the count shows it.
    data->onReconcileError = [](ClientDataSet&, const ReconcileError&, UpdateKind) { return ReconcileAction::Skip; };
    EXPECT_EQ(data->applyUpdates(expected.maxErrors), 1);
    EXPECT_EQ(data->changeCount(), expected.changesAfter);
    EXPECT_EQ(subjectOnServer(1), QString::fromUtf16(expected.firstOnServer));
    EXPECT_EQ(subjectOnServer(3), QString::fromUtf16(expected.thirdOnServer));
}

// There is one refusal. With a limit of 0 it is one too many: notes 1 and 3 keep their old titles
// and the three changes stay. With a limit of 1, or none (-1), the other two are stored and one
// change stays.
INSTANTIATE_TEST_SUITE_P(ClientDataSet, ErrorLimit,
                         ::testing::Values(ErrorLimitCase{"NoLimit", -1, 1, u"N1", u"N3"},
                                           ErrorLimitCase{"NoneAllowed", 0, 3, u"Vacaciones", u"Capacitación"},
                                           ErrorLimitCase{"OneAllowed", 1, 1, u"N1", u"N3"}),
                         [](const ::testing::TestParamInfo<ErrorLimitCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(ChangeLog, WithoutAHandlerTheFirstRefusalIsRaisedAndTheChangeKept)
{
    renameCurrent(*data, QStringLiteral("Vacaciones colectivas"));
    meanwhile(QStringLiteral("DELETE FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba' AND RMT_NOTA = 1"));
    try {
        data->applyUpdates(-1);
        // Reached only if applyUpdates returns normally, which would mean the refusal went
        // unnoticed.
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(), kGone);
    }
    // The exception does not cost the user the edit: it can still be corrected, sent again or
    // cancelled.
    EXPECT_EQ(data->changeCount(), 1);
}

TEST_F(ChangeLog, CancelUpdatesUndoesEverythingAndMergeForgetsTheLog)
{
    // Kept from before the edits, to compare cell by cell after undoing them.
    const DataPacket fetched = data->data();
    // One change of each kind: note 1 retitled, note 2 deleted, note 9 added. Undoing has to
    // restore values, bring a row back in its place and remove another.
    renameCurrent(*data, QStringLiteral("Vacaciones colectivas"));
    data->next();
    data->deleteRecord();
    appendNote(*data, 9, QStringLiteral("Nota nueva"));
    data->cancelUpdates();
    EXPECT_EQ(data->changeCount(), 0);
    EXPECT_EQ(data->data().cells, fetched.cells);

    data->first();
    renameCurrent(*data, QStringLiteral("Vacaciones colectivas"));
    data->last();
    data->deleteRecord();
    // Takes the changes as if they had been fetched: the rows keep them, three remain of four, and
    // the log is emptied without asking the server.
    data->mergeChangeLog();
    EXPECT_EQ(data->changeCount(), 0);
    EXPECT_EQ(data->recordCount(), 3);
    data->first();
    EXPECT_EQ(data->fieldByName(QStringLiteral("TEM_NOTA")).asString(), QStringLiteral("Vacaciones colectivas"));
    EXPECT_EQ(data->updateStatus(), UpdateStatus::Unmodified);
    EXPECT_EQ(data->applyUpdates(-1), 0);
    EXPECT_EQ(subjectOnServer(1), QStringLiteral("Vacaciones")) << "merged changes are never sent";
}

TEST_F(ChangeLog, RefreshIsRefusedWithPendingChangesAndOtherwiseRereadsTheServer)
{
    renameCurrent(*data, QStringLiteral("Vacaciones colectivas"));
    // Rereading would discard the pending title, so it is refused until the log is empty.
    EXPECT_THROW(data->refresh(), EDatabaseError);
    data->cancelUpdates();
    meanwhile(QStringLiteral("UPDATE GN_NOTAS SET TEM_NOTA = 'Capacitación virtual'"
                             " WHERE FOR_NOTA = 'FrmPrueba' AND RMT_NOTA = 3"));
    // Placed on row 3 first, to check that the refresh brings the new title and keeps the
    // position.
    data->setRecNo(3);
    data->refresh();
    EXPECT_EQ(data->recNo(), 3);
    EXPECT_EQ(data->fieldByName(QStringLiteral("TEM_NOTA")).asString(), QStringLiteral("Capacitación virtual"));
}
