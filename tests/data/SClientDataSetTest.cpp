// The module's dataset against the real application server: its SQL lines and command
// text, the properties that must stay inert, the apply after every post and delete, and
// what becomes of the rows the server refuses.

#include "support/Failures.h"
#include "support/ScriptedDialogs.h"
#include "support/server/DemoServer.h"

#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "platform/errors/errors.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using test_support::failureOf;

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using platform::DataSetState;
using platform::ReconcileError;
using platform::UpdateKind;
using test_support::DemoServer;
using test_support::ScriptedDialogs;

namespace {

// The column order matters to the tests: TEM_NOTA is the third field and so row 2 of the reconcile
// dialog's grid. The final sort gives topicsOf its number order.
const QStringList notesQuery{
    QStringLiteral("SELECT FOR_NOTA, RMT_NOTA, TEM_NOTA, USU_NOTA"),
    QStringLiteral("FROM GN_NOTAS"),
    QStringLiteral("WHERE FOR_NOTA = :P_FOR_NOTA"),
    QStringLiteral("ORDER BY RMT_NOTA"),
};

// Every test works on notes of a form key of its own, three notes each ("Tema 1" to
// "Tema 3"), so that no test sees another's changes.
const QStringList formKeys{
    QStringLiteral("PRB_LECTURA"), QStringLiteral("PRB_AUTOAPLICA"), QStringLiteral("PRB_SIN_APLICAR"),
    QStringLiteral("PRB_VARSEL_MOD"), QStringLiteral("PRB_VARSEL_CAM"), QStringLiteral("PRB_DORVAN_CAM"),
    QStringLiteral("PRB_DORVAN_MOD"), QStringLiteral("PRB_DORVAN_SKIP"), QStringLiteral("PRB_DORVAN_DISM"),
    QStringLiteral("PRB_DORVAN_DELS"), QStringLiteral("PRB_DORVAN_DELD"),
};

// Writes the notes straight into the database file, past the server, before any dataset reads
// them. Eleven form keys with three notes each make 33 rows, inserted through one prepared
// statement that is bound anew for each row.
void seedNotes(const QString& databasePath)
{
    sqlite3* database = nullptr;
    if (sqlite3_open(databasePath.toUtf8().constData(), &database) != SQLITE_OK)
        throw std::runtime_error("cannot open the demo database");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database,
                       "INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA, USU_NOTA, ACT_USUA, ACT_ESTA) "
                       "VALUES (?1, ?2, ?3, 'DEMO', 'DEMO', 'A')",
                       -1, &insert, nullptr);
    for (const QString& formKey : formKeys) {
        for (int number = 1; number <= 3; ++number) {
            const QByteArray key = formKey.toUtf8();
            const QByteArray topic = QStringLiteral("Tema %1").arg(number).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on key,
            // which dies at the end of this round. The length is in UTF-8 bytes, not characters.
            sqlite3_bind_text(insert, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 2, number);
            sqlite3_bind_text(insert, 3, topic.constData(), static_cast<int>(topic.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    }
    // The statement goes before the database: sqlite3_close refuses to close while a prepared
    // statement is still open.
    sqlite3_finalize(insert);
    sqlite3_close(database);
}

// The notes of one form key as "number: topic", in number order.
QStringList topicsOf(SClientDataSet& notes)
{
    QStringList topics;
    // Walks the dataset itself, so afterwards the cursor is at the end; a caller that needs a
    // certain note has to move to it again.
    notes.first();
    while (!notes.eof()) {
        topics.append(QStringLiteral("%1: %2").arg(notes.fieldByName(QStringLiteral("RMT_NOTA")).asInteger())
                          .arg(notes.fieldByName(QStringLiteral("TEM_NOTA")).asString().trimmed()));
        notes.next();
    }
    return topics;
}

// One demo server for the whole suite; a connection on which DEMO logged in.
DemoServer* demoServer = nullptr;
SDCOMConnection* demoConnection = nullptr;

// The notes of the form key, open, as the notes form reads them.
void openNotes(SClientDataSet& notes, const QString& formKey, SDCOMConnection* connection = nullptr)
{
    // The object name shows up in error messages as the prefix "CdsNotas: ", which the reconcile
    // test compares.
    notes.setObjectName(QStringLiteral("CdsNotas"));
    notes.setRemoteServer((connection ? connection : demoConnection)->appServer());
    notes.setProviderName(QStringLiteral("DtsPGnNotas"));
    // The SQL has to come before the parameter, since P_FOR_NOTA exists only once the text that
    // mentions it has been set.
    notes.SetSQL(notesQuery);
    notes.paramByName(QStringLiteral("P_FOR_NOTA")).setAsString(formKey);
    notes.open();
}

// What a fresh query finds in the database now.
QStringList topicsInDatabase(const QString& formKey)
{
    SClientDataSet fresh;
    openNotes(fresh, formKey);
    return topicsOf(fresh);
}

void moveTo(SClientDataSet& notes, int number)
{
    // A missing note ends the test here, because going on would change whichever record happens to
    // be current.
    if (!notes.locate(QStringLiteral("RMT_NOTA"), {platform::Variant(qint32{number})}))
        throw std::runtime_error("the note to work on is missing");
}

void setTopic(SClientDataSet& notes, int number, const QString& topic)
{
    moveTo(notes, number);
    // Leaves the note in edit state without posting. Callers decide what follows: a post, or a
    // delete that discards the edit.
    notes.edit();
    notes.fieldByName(QStringLiteral("TEM_NOTA")).setAsString(topic);
}

void appendNote(SClientDataSet& notes, const QString& formKey, int number, const QString& topic)
{
    notes.append();
    notes.fieldByName(QStringLiteral("FOR_NOTA")).setAsString(formKey);
    notes.fieldByName(QStringLiteral("RMT_NOTA")).setAsInteger(number);
    notes.fieldByName(QStringLiteral("TEM_NOTA")).setAsString(topic);
    notes.fieldByName(QStringLiteral("USU_NOTA")).setAsString(QStringLiteral("DEMO"));
}

// Another user, on a connection of his own, deletes the note.
void deleteElsewhere(const QString& formKey, int number)
{
    const auto other = demoServer->connect();
    SClientDataSet notes;
    openNotes(notes, formKey, other.get());
    moveTo(notes, number);
    // Auto-apply is on unless switched off, so this one call already removes the row from the
    // database.
    notes.deleteRecord();
}

void retitleElsewhere(const QString& formKey, int number, const QString& topic)
{
    const auto other = demoServer->connect();
    SClientDataSet notes;
    openNotes(notes, formKey, other.get());
    setTopic(notes, number, topic);
    // The post applies the title at once, which puts the original values held by a dataset opened
    // earlier out of date.
    notes.post();
}

class SClientDataSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The order is fixed: the server object supplies the path that seedNotes needs, and the
        // notes are in place before the shared connection is made.
        demoServer = new DemoServer();
        seedNotes(demoServer->databasePath());
        demoConnection = demoServer->connect().release();
    }
    static void TearDownTestSuite()
    {
        delete demoConnection;
        delete demoServer;
    }
};

TEST_F(SClientDataSetTest, CommandTextAndSqlLinesAlwaysHoldTheSameText)
{
    struct Case {
        const char* name;
        QString assigned;
        QString commandText;
        QStringList lines;
    };
    // Each line ends in CR LF in the command text, the last one too, while the line list holds the
    // bare lines. For example SELECT A, LF, FROM T, CR, WHERE 1 = 1 becomes three lines and three
    // CR LF endings. An empty text gives no line at all, not one empty line.
    const Case cases[] = {
        {"a last line gets its line break", QStringLiteral("SELECT 1"), QStringLiteral("SELECT 1\r\n"),
         {QStringLiteral("SELECT 1")}},
        {"a text that already matches is kept exactly", QStringLiteral("SELECT A\r\nFROM T\r\n"),
         QStringLiteral("SELECT A\r\nFROM T\r\n"), {QStringLiteral("SELECT A"), QStringLiteral("FROM T")}},
        {"bare line feeds and carriage returns become CR LF", QStringLiteral("SELECT A\nFROM T\rWHERE 1 = 1"),
         QStringLiteral("SELECT A\r\nFROM T\r\nWHERE 1 = 1\r\n"),
         {QStringLiteral("SELECT A"), QStringLiteral("FROM T"), QStringLiteral("WHERE 1 = 1")}},
        {"an empty line inside stays", QStringLiteral("SELECT A\r\n\r\nFROM T"),
         QStringLiteral("SELECT A\r\n\r\nFROM T\r\n"), {QStringLiteral("SELECT A"), QString(), QStringLiteral("FROM T")}},
        {"no text, no lines", QString(), QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SClientDataSet query;
        query.setCommandText(c.assigned);
        EXPECT_EQ(query.commandText(), c.commandText);
        EXPECT_EQ(query.SQL().lines(), c.lines);
        // And back: the same lines through SQL give the same command text.
        SClientDataSet fromLines;
        fromLines.SetSQL(c.lines);
        EXPECT_EQ(fromLines.commandText(), c.commandText);
    }
}

TEST_F(SClientDataSetTest, EditingTheLinesRewritesTheCommandTextAndItsParams)
{
    SClientDataSet query;
    query.SQL().append(QStringLiteral("SELECT COD_VARI FROM GN_DDIGI"));
    // Each append rewrites the command text at once, without a separate call, and the parameter
    // list is read again from the new text.
    query.SQL().append(QStringLiteral("WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG"));
    EXPECT_EQ(query.commandText(),
              QStringLiteral("SELECT COD_VARI FROM GN_DDIGI\r\nWHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG\r\n"));
    EXPECT_NE(query.params().findParam(QStringLiteral("P_COD_PROG")), nullptr);
    query.SQL().clear();
    EXPECT_EQ(query.commandText(), QString());
    EXPECT_TRUE(query.params().isEmpty());
}

TEST_F(SClientDataSetTest, AfterLoadingTheLinesTakeACommandTextStoredWithoutThem)
{
    SClientDataSet query;
    query.SetSQL({QStringLiteral("SELECT 1")});
    // A form file that stored only the toolkit's command text.
    query.platform::ClientDataSet::setCommandText(QStringLiteral("SELECT 2"));
    // The qualified setter above skips SClientDataSet's own, so the lines were not told of SELECT
    // 2 and still come from SetSQL. loaded() settles the difference in favour of the command text
    // and adds the missing line break.
    query.loaded();
    EXPECT_EQ(query.SQL().lines(), QStringList{QStringLiteral("SELECT 2")});
    EXPECT_EQ(query.commandText(), QStringLiteral("SELECT 2\r\n"));
}

TEST_F(SClientDataSetTest, TheSameLinesAgainKeepTheDatasetOpenOthersCloseIt)
{
    SClientDataSet notes;
    openNotes(notes, QStringLiteral("PRB_LECTURA"));
    // Assigning equal lines must count as no change at all; closing here would lose the open rows
    // whenever a form sets its query again.
    notes.SetSQL(notesQuery);
    EXPECT_TRUE(notes.active());
    EXPECT_EQ(notes.recordCount(), 3);

    QStringList reordered = notesQuery;
    reordered.last() = QStringLiteral("ORDER BY RMT_NOTA DESC");
    // One different line is enough: the open rows belong to the old query, so the dataset closes
    // and has to be opened again.
    notes.SetSQL(reordered);
    EXPECT_FALSE(notes.active());
    EXPECT_EQ(notes.commandText(), LineList::textOf(reordered));
}

TEST_F(SClientDataSetTest, CompanyCriteriaAndSortCriteriaChangeNeitherTheTextNorTheRows)
{
    SClientDataSet notes;
    openNotes(notes, QStringLiteral("PRB_LECTURA"));
    const QString text = notes.commandText();
    const QStringList rows = topicsOf(notes);

    // The setters take values but have no effect: the getters still give 0 and empty texts. The
    // criteria would cut the list to one note and the sort would reverse it, so either one taking
    // hold would show in the rows.
    notes.SetCompany(2);
    notes.SetCriteria(QStringLiteral(" AND RMT_NOTA = 1"));
    notes.SetSortCriteria(QStringLiteral(" ORDER BY TEM_NOTA DESC"));
    EXPECT_EQ(notes.Company(), 0);
    EXPECT_EQ(notes.Criteria(), QString());
    EXPECT_EQ(notes.SortCriteria(), QString());
    EXPECT_EQ(notes.commandText(), text);
    EXPECT_TRUE(notes.active());
    EXPECT_EQ(topicsOf(notes), rows);

    // Opening again runs the query anew, which shows that the values were not merely waiting for
    // the next open.
    notes.close();
    notes.open();
    EXPECT_EQ(topicsOf(notes), rows);
}

TEST_F(SClientDataSetTest, EveryPostAndDeleteReachesTheDatabaseAtOnce)
{
    const QString formKey = QStringLiteral("PRB_AUTOAPLICA");
    SClientDataSet notes;
    openNotes(notes, formKey);

    setTopic(notes, 2, QStringLiteral("Tema 2 revisado"));
    notes.post();
    appendNote(notes, formKey, 4, QStringLiteral("Tema 4"));
    notes.post();
    moveTo(notes, 1);
    notes.deleteRecord();
    // Each post and delete was applied as it happened, so the change log is empty without a call
    // to applyUpdates. Of notes 1 to 3, note 2 was retitled, 4 added and 1 deleted, which leaves
    // 2, 3 and 4.
    EXPECT_EQ(notes.changeCount(), 0);
    EXPECT_EQ(topicsInDatabase(formKey),
              (QStringList{QStringLiteral("2: Tema 2 revisado"), QStringLiteral("3: Tema 3"), QStringLiteral("4: Tema 4")}));

    // Deleting the note being edited drops the edit with it; the note after it keeps its text.
    setTopic(notes, 3, QStringLiteral("Tema 3 a medio escribir"));
    notes.deleteRecord();
    EXPECT_EQ(notes.state(), DataSetState::Browse);
    EXPECT_EQ(topicsInDatabase(formKey), (QStringList{QStringLiteral("2: Tema 2 revisado"), QStringLiteral("4: Tema 4")}));
    EXPECT_EQ(topicsOf(notes), topicsInDatabase(formKey));
}

TEST_F(SClientDataSetTest, WithoutAutoApplyThePostStaysInTheChangeLog)
{
    const QString formKey = QStringLiteral("PRB_SIN_APLICAR");
    SClientDataSet notes;
    notes.SetAutoApply(false);
    openNotes(notes, formKey);
    setTopic(notes, 1, QStringLiteral("Tema 1 pendiente"));
    notes.post();
    moveTo(notes, 3);
    notes.deleteRecord();

    EXPECT_EQ(notes.changeCount(), 2);
    EXPECT_EQ(topicsInDatabase(formKey),
              (QStringList{QStringLiteral("1: Tema 1"), QStringLiteral("2: Tema 2"), QStringLiteral("3: Tema 3")}));
    // Applies both pending changes in one go: note 1 gets its new title and note 3 disappears.
    notes.applyUpdates(-1);
    EXPECT_EQ(topicsInDatabase(formKey), (QStringList{QStringLiteral("1: Tema 1 pendiente"), QStringLiteral("2: Tema 2")}));
}

// The two ways the server refuses a note: someone else changed it, or deleted it, while
// it was being changed here. (A new note whose number was taken is numbered anew.) Each
// leaves the refused change ready to post.
struct Refusal {
    const char* name;
    QString formKey;
    // Makes the outside change first and the local one second, and returns with the dataset in
    // edit state. The dataset must already be open, or it would read the outside change and there
    // would be no conflict.
    std::function<void(SClientDataSet&, const QString& formKey)> prepare;
    QString updateKind;
    // Empty where the wording is the database's own.
    QString message;
    // The TEM_NOTA row of the dialog's grid: field | modified | conflicting | original.
    QString topicRow;
};

// The caller's prefix picks the form key, so PRB_VARSEL gives PRB_VARSEL_CAM and PRB_VARSEL_MOD.
// Two tests run these cases, and the outside changes stay in the database, so each needs its own
// prefix. A note deleted elsewhere has no conflicting value, hence the gap in TEM_NOTA|Tema 2
// tarde||Tema 2.
std::vector<Refusal> refusals(const QString& formKeyPrefix)
{
    return {
        {"a note changed meanwhile", formKeyPrefix + QStringLiteral("_CAM"),
         [](SClientDataSet& notes, const QString& formKey) {
             retitleElsewhere(formKey, 1, QStringLiteral("Tema 1 ajeno"));
             setTopic(notes, 1, QStringLiteral("Tema 1 tarde"));
         },
         QStringLiteral("Modificado"), QStringLiteral("El registro ya no existe o fue cambiado por otro usuario."),
         QStringLiteral("TEM_NOTA|Tema 1 tarde|Tema 1 ajeno|Tema 1")},
        {"a note deleted meanwhile", formKeyPrefix + QStringLiteral("_MOD"),
         [](SClientDataSet& notes, const QString& formKey) {
             deleteElsewhere(formKey, 2);
             setTopic(notes, 2, QStringLiteral("Tema 2 tarde"));
         },
         QStringLiteral("Modificado"), QStringLiteral("El registro ya no existe o fue cambiado por otro usuario."),
         QStringLiteral("TEM_NOTA|Tema 2 tarde||Tema 2")},
    };
}

TEST_F(SClientDataSetTest, VarselReconcileErrorRaisesTheRefusalWithTheDatasetName)
{
    for (const Refusal& refused : refusals(QStringLiteral("PRB_VARSEL"))) {
        SCOPED_TRACE(refused.name);
        SClientDataSet notes;
        openNotes(notes, refused.formKey);
        QString refusal;
        // Wraps the handler under test to keep the server's message, which is then compared with
        // the text of the exception raised from post.
        notes.onReconcileError = [&refusal](platform::ClientDataSet& dataSet, const ReconcileError& error,
                                            UpdateKind kind) {
            refusal = error.message;
            return SClientDataSet::VarselReconcileError(dataSet, error, kind);
        };
        refused.prepare(notes, refused.formKey);
        QString className;
        const QString failure = failureOf([&] { notes.post(); }, &className);
        EXPECT_FALSE(refusal.isEmpty());
        if (!refused.message.isEmpty()) {
            EXPECT_EQ(refusal, refused.message);
        }
        EXPECT_EQ(failure, QStringLiteral("CdsNotas: ") + refusal);
        EXPECT_EQ(className, QStringLiteral("Exception"));
        EXPECT_EQ(notes.changeCount(), 1);
    }
}

QString cell(QDialog& dialog, int row, int column)
{
    const auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("FieldValues"));
    // A missing grid or item gives a marker text, so the comparison fails with a readable value
    // instead of a null pointer being followed.
    return grid && grid->item(row, column) ? grid->item(row, column)->text() : QStringLiteral("(sin celda)");
}

// Picks the action in the reconcile dialog, as the user would, and accepts it.
std::function<int(QDialog&)> choose(const QString& actionName)
{
    // The name is captured by value because the returned function runs later, when the parameter
    // is gone.
    return [actionName](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("ReconcileErrorDialog"));
        auto* action = dialog.findChild<QRadioButton*>(actionName);
        EXPECT_NE(action, nullptr) << actionName.toStdString();
        if (action)
            action->setChecked(true);
        return static_cast<int>(QDialog::Accepted);
    };
}

TEST_F(SClientDataSetTest, CancelledInTheReconcileDialogTheChangeIsUndoneAndTheDatasetBrowses)
{
    for (const Refusal& refused : refusals(QStringLiteral("PRB_DORVAN"))) {
        SCOPED_TRACE(refused.name);
        SClientDataSet notes;
        openNotes(notes, refused.formKey);
        ScriptedDialogs dialogs;
        QString kind;
        QString message;
        QString topicRow;
        // No onReconcileError is set here, so the refusal brings up the dialog, and this answer
        // runs from inside post.
        dialogs.answerExec([&](QDialog& dialog) {
            kind = dialog.findChild<QLabel*>(QStringLiteral("UpdateKind"))->text();
            message = dialog.findChild<QPlainTextEdit*>(QStringLiteral("ErrorMessage"))->toPlainText();
            topicRow = QStringList{cell(dialog, 2, 0), cell(dialog, 2, 1), cell(dialog, 2, 2), cell(dialog, 2, 3)}
                           .join(u'|');
            return choose(QStringLiteral("ActionCancel"))(dialog);
        });
        refused.prepare(notes, refused.formKey);
        notes.post();

        EXPECT_EQ(kind, refused.updateKind);
        EXPECT_FALSE(message.isEmpty());
        if (!refused.message.isEmpty()) {
            EXPECT_EQ(message, refused.message);
        }
        EXPECT_EQ(topicRow, refused.topicRow);
        EXPECT_EQ(notes.state(), DataSetState::Browse);
        EXPECT_EQ(notes.changeCount(), 0);
        // Cancelling brings back the values the dataset first read, not the server's present ones:
        // note 1 is Tema 1 although the database says Tema 1 ajeno, and note 2 is listed although
        // it was deleted elsewhere.
        EXPECT_EQ(topicsOf(notes),
                  (QStringList{QStringLiteral("1: Tema 1"), QStringLiteral("2: Tema 2"), QStringLiteral("3: Tema 3")}));
    }
}

// Any answer but "cancel" goes back to editing the refused note: a changed note with the
// user's change, a deleted note as it still stands on the server. A deleted note is the
// middle one, so that a neighbour takes its place while it is hidden and must not be the
// one edited.
TEST_F(SClientDataSetTest, AnyOtherAnswerOfTheReconcileDialogReturnsToEditingTheRefusedNote)
{
    struct Case {
        const char* name;
        QString formKey;
        std::function<int(QDialog&)> answer;
        bool deletion;
    };
    const auto dismiss = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    const Case cases[] = {
        {"a change, skipped", QStringLiteral("PRB_DORVAN_SKIP"), choose(QStringLiteral("ActionSkip")), false},
        {"a change, dismissed, which aborts", QStringLiteral("PRB_DORVAN_DISM"), dismiss, false},
        {"a deletion, skipped", QStringLiteral("PRB_DORVAN_DELS"), choose(QStringLiteral("ActionSkip")), true},
        {"a deletion, dismissed, which aborts", QStringLiteral("PRB_DORVAN_DELD"), dismiss, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SClientDataSet notes;
        openNotes(notes, c.formKey);
        ScriptedDialogs dialogs;
        dialogs.answerExec(c.answer);
        const int number = c.deletion ? 2 : 1;
        // Every case is refused for the same reason: the note is deleted over another connection
        // after this dataset has read it.
        deleteElsewhere(c.formKey, number);
        if (c.deletion) {
            moveTo(notes, number);
            notes.deleteRecord();
        } else {
            setTopic(notes, number, QStringLiteral("Tema 1 tarde"));
            notes.post();
        }

        // One question only: going back to editing must not apply again and raise a second dialog.
        EXPECT_EQ(dialogs.requests().size(), 1U);
        EXPECT_EQ(notes.state(), DataSetState::Edit);
        // The number shows that the right note is being edited. Deleting note 2 lets note 3 take
        // its place, so the cursor has to be brought back.
        EXPECT_EQ(notes.fieldByName(QStringLiteral("RMT_NOTA")).asInteger(), number);
        EXPECT_EQ(notes.fieldByName(QStringLiteral("TEM_NOTA")).asString().trimmed(),
                  c.deletion ? QStringLiteral("Tema 2") : QStringLiteral("Tema 1 tarde"));
        // A refused deletion is withdrawn from the log, leaving 0; a refused edit stays there as
        // 1.
        EXPECT_EQ(notes.changeCount(), c.deletion ? 0 : 1);
        notes.cancel();
        if (c.deletion) {
            // The note is back among the local rows after the cancel, although the database no
            // longer has it.
            EXPECT_EQ(topicsOf(notes), (QStringList{QStringLiteral("1: Tema 1"), QStringLiteral("2: Tema 2"),
                                                    QStringLiteral("3: Tema 3")}));
        }
    }
}

TEST_F(SClientDataSetTest, AnErrorOfTheApplyItselfComesBackWithTheDatasetName)
{
    SClientDataSet users;
    users.setObjectName(QStringLiteral("CdsUsuarios"));
    users.setRemoteServer(demoConnection->appServer());
    users.setProviderName(QStringLiteral("DtsPGnUsuar"));
    users.SetSQL({QStringLiteral("SELECT COD_USUA, NOM_USUA FROM GN_USUAR"), QStringLiteral("ORDER BY COD_USUA")});
    users.open();
    users.edit();
    // Any change will do: this provider accepts none, so the failure concerns the whole apply and
    // not a single refused row.
    users.fieldByName(QStringLiteral("NOM_USUA")).setAsString(QStringLiteral("Otro nombre"));
    QString className;
    EXPECT_EQ(failureOf([&] { users.post(); }, &className),
              QStringLiteral("CdsUsuarios: El proveedor DtsPGnUsuar no admite cambios."));
    EXPECT_EQ(className, QStringLiteral("Exception"));
}

} // namespace
