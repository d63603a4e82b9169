/*
 * Drives the notes window, its attachment list, its print preview and its button against a demo
 * server, then checks the widgets and the rows that reached the database. The notes window is
 * modal, so a test first queues what should happen inside it and then makes the call that opens
 * it; the queued code runs while the window stands and ends by closing it. File names and yes/no
 * answers are queued the same way, before the click that asks for them. Direct SQL on the database
 * file plays the part of other users and reads back what was stored.
 */
#include "notes/NotesButton.h"
#include "notes/NotesForm.h"

#include "controls/Navigator.h"
#include "data/RemoteCalls.h"
#include "data/SDCOMConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/errors/errors.h"
#include "support/ScriptedDialogs.h"
#include "support/server/DemoDatabase.h"
#include "support/server/DemoServerSuite.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using platform::ModalResult;
using test_support::DatabaseFile;
using test_support::ScriptedDialogs;

// Key under which nearly every test files its notes. The SQL texts spell it out as 'FrmPrueba', so
// the two must change together.
const QString kForm = QStringLiteral("FrmPrueba");

// The static helpers reach server_ without an object, so the server and its database file are
// shared by the tests of the suite, while the connection and the scripted dialogs are new for each
// test.
class NotesForm : public test_support::DemoServerSuite {
protected:
    void SetUp() override
    {
        connection_ = server_->connect(QStringLiteral("DEMO"));
        // Rows outlive the test that wrote them, so each test starts by clearing its own. The
        // prefix covers both FrmPrueba and FrmPrivada; a new test key has to start with FrmPr too,
        // or its notes leak into the next test.
        run(QStringLiteral("DELETE FROM GN_NOTAS WHERE FOR_NOTA LIKE 'FrmPr%'"));
        run(QStringLiteral("DELETE FROM GN_NFILE WHERE FOR_NOTA LIKE 'FrmPr%'"));
    }

    // Writes straight to the database file and not through the connection under test, so the form
    // meets these rows as the work of somebody else.
    static void run(const QString& sql) { DatabaseFile::execute(server_->databasePath(), sql); }
    static std::vector<std::vector<QVariant>> query(const QString& sql)
    {
        return DatabaseFile::query(server_->databasePath(), sql);
    }
    // Type "U" is a note for its author alone and "G" one for everybody, as the listing test
    // shows. Columns not named here stay as the table leaves them, which lets later checks tell
    // what the form itself filled in.
    static void addNote(const QString& form, int number, const char* author, const char* type,
                        const QString& topic = QStringLiteral("Tema"))
    {
        // Each single arg fills the lowest marker left, so form takes %1 and number %2; the last
        // call fills %3, %4 and %5 in one pass, so a percent sign in the type or topic is not
        // taken for a marker.
        run(QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, ALE_NOTA, TEM_NOTA, USU_NOTA) "
                           "VALUES ('%1', %2, '%3', 'N', '%4', '%5')")
                .arg(form)
                .arg(number)
                .arg(QLatin1String(type), topic, QLatin1String(author)));
    }

    // Opens the notes of the form key as the button does and runs drive on the window; as
    // DEMO on the fixture's connection unless told otherwise.
    void openNotes(const std::function<void(TFrmNotas&)>& drive, const QString& form = kForm,
                   SDCOMConnection* connection = nullptr, const QString& user = QStringLiteral("DEMO"))
    {
        // The answer has to be queued before PGenerarNotas, which shows the window and returns
        // only once it is closed. The cast holds only if the next dialog executed is the notes
        // window itself.
        dialogs_.answerExec([&](QDialog& dialog) {
            drive(static_cast<TFrmNotas&>(dialog));
            return int(QDialog::Rejected);
        });
        TFrmNotas notes;
        notes.PGenerarNotas(nullptr, connection ? connection : connection_.get(), user, form, QStringLiteral("Prueba"),
                            QString(), QString(), QString());
    }

    // The result is dereferenced unchecked, so the dataset must keep this object name. The
    // reference dies with the form: read what you need inside the drive function.
    static platform::ClientDataSet& notesList(TFrmNotas& form)
    {
        return *form.findChild<platform::ClientDataSet*>(QStringLiteral("QryGnNotas"));
    }
    // Looks the child up by type and object name together. A renamed control, or one of another
    // class, raises an error carrying its name instead of crashing on a null pointer.
    template <class Control>
    static Control& control(TFrmNotas& form, const char* name)
    {
        auto* found = form.findChild<Control*>(QString::fromLatin1(name));
        if (!found)
            throw std::runtime_error(name);
        return *found;
    }
    static void press(TFrmNotas& form, const char* navigator, TKNavegador::TNavigateBtn button)
    {
        control<TKNavegador>(form, navigator).BtnClick(button);
    }
    static void type(TFrmNotas& form, const char* edit, const QString& text)
    {
        auto& box = control<QLineEdit>(form, edit);
        // As typed: the edit changes, then the user leaves it.
        box.setText(text);
        // QLineEdit::setText does not emit textEdited, and editingFinished needs Return or a loss
        // of focus, so both signals are sent by hand; without them, handlers tied to typing would
        // never run.
        emit box.textEdited(text);
        emit box.editingFinished();
    }

    // Declared before the connection and so destroyed after it: dialogs raised while the
    // connection closes still find the script in place.
    ScriptedDialogs dialogs_;
    std::unique_ptr<SDCOMConnection> connection_;
};

// Three notes are stored, DEMO's own, a private one of MGOMEZ and a generic one of MGOMEZ, so DEMO
// must see two. The existence check has to follow the same rule as the list, or the button would
// announce notes that the window does not show.
TEST_F(NotesForm, ListsOwnAndGenericNotesNeverAnotherUsersPrivateOnes)
{
    addNote(kForm, 1, "DEMO", "U");
    addNote(kForm, 2, "MGOMEZ", "U");
    addNote(kForm, 3, "MGOMEZ", "G");
    int listed = 0;
    // Counted inside the callback because the form is a local of openNotes and is gone when that
    // returns.
    openNotes([&](TFrmNotas& form) { listed = notesList(form).recordCount(); });
    EXPECT_EQ(listed, 2);

    TFrmNotas check;
    EXPECT_TRUE(check.PExistenNotas(nullptr, connection_.get(), QStringLiteral("DEMO"), kForm, {}, {}, {}));
    // Another user's private note of a form nobody else wrote in.
    addNote(QStringLiteral("FrmPrivada"), 1, "MGOMEZ", "U");
    // In a LIKE pattern the underscore stands for any one character, so M_OMEZ would match MGOMEZ,
    // and the lone % below would match every author. Both must be taken as plain text.
    EXPECT_FALSE(check.PExistenNotas(nullptr, connection_.get(), QStringLiteral("M_OMEZ"), QStringLiteral("FrmPrivada"),
                                     {}, {}, {}));
    EXPECT_FALSE(check.PExistenNotas(nullptr, connection_.get(), QStringLiteral("%"), QStringLiteral("FrmPrivada"), {},
                                     {}, {}));
    // Naming its author does not show it to another user's session; his own does.
    EXPECT_FALSE(check.PExistenNotas(nullptr, connection_.get(), QStringLiteral("mgomez"), QStringLiteral("FrmPrivada"),
                                     {}, {}, {}));
    // The same lower-case code now succeeds because the session belongs to MGOMEZ too; the code
    // passed in and the user of the connection both count.
    const std::unique_ptr<SDCOMConnection> author = server_->connect(QStringLiteral("MGOMEZ"));
    EXPECT_TRUE(check.PExistenNotas(nullptr, author.get(), QStringLiteral("mgomez"), QStringLiteral("FrmPrivada"), {}, {},
                                    {}));
    run(QStringLiteral("DELETE FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrivada'"));
}

// A user code with a lower-case letter beyond ASCII: the form upper-cases the keys as the
// server's UPPER does, so the note he stores is his in the list and in the count.
TEST_F(NotesForm, AUserWithAnAccentedCodeFindsTheNoteHeStored)
{
    // Clears the user from the three tables first, so the inserts below do not depend on what an
    // earlier run left there.
    for (const char* table : {"SV_USUAR", "GN_USUAR", "GN_UEMPR"})
        run(QStringLiteral("DELETE FROM %1 WHERE COD_USUA = 'JMUÑOZ'").arg(QLatin1String(table)));
    run(QStringLiteral("INSERT INTO SV_USUAR (COD_USUA, HAS_CRED, PER_USUA, BLO_USUA, FEC_CRED) "
                       "SELECT 'JMUÑOZ', HAS_CRED, PER_USUA, 'N', FEC_CRED FROM SV_USUAR WHERE COD_USUA = 'DEMO'"));
    run(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA) VALUES ('JMUÑOZ', 'Jorge Muñoz Ávila')"));
    run(QStringLiteral("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('JMUÑOZ', 1)"));
    const QString user = QStringLiteral("jmuñoz");
    // The row in SV_USUAR was copied with DEMO's HAS_CRED, so DEMO's credential serves for this
    // user. The code is given in lower case while the tables hold it in capitals, which is the
    // difference under test.
    server_->launchAs(user, server_->credential(QStringLiteral("DEMO")), QStringLiteral("1DSSSNNNNN"));
    // A connection of its own is needed because the fixture's belongs to DEMO, and the list
    // depends on the session's user as well as on the code passed in.
    SDCOMConnection connection;
    connection.ConfigurarDesdeSesion();
    connection.setConnected(true);
    ProgramLogin(connection);

    openNotes(
        [&](TFrmNotas& form) {
            press(form, "NavNotas", TKNavegador::nbInsert);
            type(form, "EdtTema", QStringLiteral("Nota de José"));
            press(form, "NavNotas", TKNavegador::nbPost);
        },
        kForm, &connection, user);
    // The stored code must be the full capital form. Upper-casing only the ASCII letters would
    // give JMUñOZ, and the note would then be missing from its author's list.
    EXPECT_EQ(query(QStringLiteral("SELECT USU_NOTA FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba'")),
              (std::vector<std::vector<QVariant>>{{QVariant(QStringLiteral("JMUÑOZ"))}}));
    int listed = -1;
    openNotes([&](TFrmNotas& form) { listed = notesList(form).recordCount(); }, kForm, &connection, user);
    EXPECT_EQ(listed, 1);
    TFrmNotas check;
    EXPECT_TRUE(check.PExistenNotas(nullptr, &connection, user, kForm, {}, {}, {}));
}

// The only note present has number 4 and belongs to another user, so the new one must be 5: the
// highest number of the key plus one, whoever wrote it. Counting rows would give 2.
TEST_F(NotesForm, NewNoteGetsTheNextNumberAndTheNewRecordValues)
{
    addNote(kForm, 4, "MGOMEZ", "G");
    openNotes([&](TFrmNotas& form) {
        press(form, "NavNotas", TKNavegador::nbInsert);
        type(form, "EdtTema", QStringLiteral("Revisar planta"));
        press(form, "NavNotas", TKNavegador::nbPost);
    });
    // The number is part of the condition, so finding exactly one row already proves that the note
    // was stored as 5. Text is trimmed on reading so that column padding does not matter.
    const auto rows = query(QStringLiteral("SELECT RMT_NOTA, USU_NOTA, TIP_ALER, ALE_NOTA, MOS_NOTA, ACT_ESTA, "
                                           "TRIM(TEM_NOTA) FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba' AND RMT_NOTA = 5"));
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0][1].toString().trimmed(), QStringLiteral("DEMO"));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("U"));
    EXPECT_EQ(rows[0][3].toString(), QStringLiteral("N"));
    EXPECT_EQ(rows[0][4].toString(), QStringLiteral("S"));
    // A marks a row as added; after an edit the same column reads M, as the PVerNota test checks.
    EXPECT_EQ(rows[0][5].toString(), QStringLiteral("A"));
    EXPECT_EQ(rows[0][6].toString(), QStringLiteral("Revisar planta"));
}

// The refusals come in a fixed order: date, priority, topic. Each step supplies just what the last
// message asked for while the topic stays empty throughout, so every message also proves that its
// check runs before the topic's.
TEST_F(NotesForm, AlertRuleAndTheThreeRefusalsBeforePost)
{
    openNotes([&](TFrmNotas& form) {
        platform::ClientDataSet& list = notesList(form);
        press(form, "NavNotas", TKNavegador::nbInsert);
        auto& alert = control<QCheckBox>(form, "ChkAlertas");
        alert.click();
        // Ticking the box fills in priority 1 and leaves the note marked to be shown, so the
        // priority has to be cleared by hand further down to reach its refusal.
        EXPECT_EQ(list.fieldByName(QStringLiteral("PRI_ALER")).asString(), QStringLiteral("1"));
        EXPECT_EQ(list.fieldByName(QStringLiteral("MOS_NOTA")).asString(), QStringLiteral("S"));
        EXPECT_TRUE(control<QWidget>(form, "CmbPrioridad").isEnabled());
        // Turns a refused post into its message and an accepted one into an empty string, so a
        // missing refusal shows up as a plain text mismatch. Exceptions of other types pass
        // through and fail the test.
        const auto refusal = [&] {
            try {
                press(form, "NavNotas", TKNavegador::nbPost);
            } catch (const platform::Exception& error) {
                return error.message();
            }
            return QString();
        };
        list.fieldByName(QStringLiteral("TEM_NOTA")).clear();
        EXPECT_EQ(refusal(), QStringLiteral("No Existe Fecha de Control Para Cumplimiento de Alerta!!"));
        list.fieldByName(QStringLiteral("FEC_ALER")).setAsDateTime(45000.0);
        list.fieldByName(QStringLiteral("PRI_ALER")).clear();
        EXPECT_EQ(refusal(), QStringLiteral("No Existe Prioridad de Alerta!!"));
        // "0" is a real priority, printed as Alta in the preview test, and must not be mistaken
        // for a missing one. With it set, only the topic is still lacking.
        list.fieldByName(QStringLiteral("PRI_ALER")).setAsString(QStringLiteral("0"));
        EXPECT_EQ(refusal(), QStringLiteral("No Existe Tema/Objeto de NOTA/ALERTA!!!"));
        // A refusal keeps the record in insert state with its values, so the user can complete it
        // and post again.
        EXPECT_EQ(list.state(), platform::DataSetState::Insert);
        // The second click unticks the box, which must wipe the date and the priority and set
        // MOS_NOTA to N; otherwise a note without alert would keep alert data.
        alert.click();
        EXPECT_TRUE(list.fieldByName(QStringLiteral("FEC_ALER")).isNull());
        EXPECT_TRUE(list.fieldByName(QStringLiteral("PRI_ALER")).isNull());
        EXPECT_EQ(list.fieldByName(QStringLiteral("MOS_NOTA")).asString(), QStringLiteral("N"));
        EXPECT_FALSE(control<QWidget>(form, "CmbPrioridad").isEnabled());
        press(form, "NavNotas", TKNavegador::nbCancel);
    });
    // Neither the three refused posts nor the cancelled insert may leave a row behind.
    EXPECT_TRUE(query(QStringLiteral("SELECT 1 FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba'")).empty());
}

// PVerNota answers S when the note was saved while the window was open and N when it was only
// looked at, so the caller can tell whether to refresh. The first call passes the key in lower
// case and must still find the note stored under FrmPrueba.
TEST_F(NotesForm, EditMarksTheNoteAndPVerNotaTellsItWasSaved)
{
    addNote(kForm, 1, "DEMO", "U");
    // Queued directly and not through openNotes, because here PVerNota opens the window.
    dialogs_.answerExec([&](QDialog& dialog) {
        auto& form = static_cast<TFrmNotas&>(dialog);
        press(form, "NavNotas", TKNavegador::nbEdit);
        type(form, "EdtNota1", QStringLiteral("Primera línea"));
        press(form, "NavNotas", TKNavegador::nbPost);
        return int(QDialog::Rejected);
    });
    TFrmNotas notes;
    EXPECT_EQ(notes.PVerNota(nullptr, connection_.get(), QStringLiteral("DEMO"), QStringLiteral("frmprueba"), 1),
              QStringLiteral("S"));
    const auto rows = query(QStringLiteral("SELECT ACT_ESTA, TRIM(DES_NOT1), ACT_HORA FROM GN_NOTAS "
                                           "WHERE FOR_NOTA = 'FrmPrueba'"));
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("M"));
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("Primera línea"));
    // addNote leaves ACT_HORA unset, so a value here can only come from the edit.
    EXPECT_FALSE(rows[0][2].isNull());

    // The second window is closed untouched, and a new form object is used so that nothing of the
    // first save is carried over.
    dialogs_.answerExec([](QDialog&) { return int(QDialog::Rejected); });
    TFrmNotas again;
    EXPECT_EQ(again.PVerNota(nullptr, connection_.get(), QStringLiteral("DEMO"), kForm, 1), QStringLiteral("N"));
}

// Another user saves a note between the moment this form picks the next number and the
// moment its note reaches the server: the server numbers ours anew, the form shows the
// stored number, and a file attached next is filed under it, not under the other's note.
TEST_F(NotesForm, ANumberTakenMeanwhileIsReplacedAndTheNoteShowsTheStoredOne)
{
    int shown = 0;
    int listedFiles = 0;
    openNotes([&](TFrmNotas& form) {
        platform::ClientDataSet& notes = notesList(form);
        // The form's own handler is kept and called first from the wrapper, so the form behaves as
        // usual and the other user's note slips in right after it, before the press returns.
        const platform::ClientDataSet::Event formAfterPost = notes.afterPost;
        notes.afterPost = [&](platform::ClientDataSet& dataSet) {
            formAfterPost(dataSet);
            // With no notes stored, the form's next number is 1, the very number this row takes.
            // Its own note therefore has to end up as 2.
            addNote(kForm, 1, "MGOMEZ", "G", QStringLiteral("Nota ajena"));
        };
        press(form, "NavNotas", TKNavegador::nbInsert);
        type(form, "EdtTema", QStringLiteral("Nota propia"));
        press(form, "NavNotas", TKNavegador::nbPost);
        // Put back at once: a later post would insert the rival note again, and the wrapper refers
        // to locals that end with this callback.
        notes.afterPost = formAfterPost;
        shown = notes.fieldByName(QStringLiteral("RMT_NOTA")).asInteger();

        press(form, "NavArchivos", TKNavegador::nbInsert);
        // The click on BtnArchivo asks for a file name, so the answer has to be waiting before it.
        dialogs_.answerFile(QStringLiteral("/datos/acta.pdf"));
        control<QToolButton>(form, "BtnArchivo").click();
        press(form, "NavArchivos", TKNavegador::nbPost);
        listedFiles = form.findChild<platform::ClientDataSet*>(QStringLiteral("QryGnNfile"))->recordCount();
    });
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(listedFiles, 1) << "the attachments listed are the stored note's";
    const auto notes =
        query(QStringLiteral("SELECT RMT_NOTA, TRIM(TEM_NOTA) FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba' ORDER BY RMT_NOTA"));
    ASSERT_EQ(notes.size(), 2U);
    EXPECT_EQ(notes[0][1].toString(), QStringLiteral("Nota ajena"));
    EXPECT_EQ(notes[1][0].toInt(), 2);
    EXPECT_EQ(notes[1][1].toString(), QStringLiteral("Nota propia"));
    const auto files = query(QStringLiteral("SELECT RMT_NOTA FROM GN_NFILE WHERE FOR_NOTA = 'FrmPrueba'"));
    ASSERT_EQ(files.size(), 1U);
    // Number 1 here would mean that the attachment was filed with the number first picked, and so
    // under the other user's note.
    EXPECT_EQ(files[0][0].toInt(), 2);
}

// Covers the life of an attachment: two files are added, both are opened, of which one must end in
// an error box, and then the note is deleted, first stopped at the second question and then
// confirmed.
TEST_F(NotesForm, AttachmentsAreAddedOpenedAndDeletedWithTheirNote)
{
    addNote(kForm, 1, "DEMO", "U");
    QTemporaryDir folder;
    const QString document = folder.filePath(QStringLiteral("acta.txt"));
    QFile(document).open(QIODevice::WriteOnly);
    const QString program = folder.filePath(QStringLiteral("programa.sh"));
    {
        // The inner block destroys the QFile, so the script is closed on disk before the window
        // gets to open it.
        QFile script(program);
        script.open(QIODevice::WriteOnly);
        // The owner's execute permission makes this file a program, unlike the plain text document
        // beside it.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The Unix command true does nothing and succeeds, so it stands in for a viewer and no real
    // one starts on the machine running the tests. The variable is removed after the window
    // closes, so that other tests are not affected.
    qputenv("VARSEL_OPENER", "true");
    openNotes([&](TFrmNotas& form) {
        for (const QString& file : {document, program}) {
            press(form, "NavArchivos", TKNavegador::nbInsert);
            dialogs_.answerFile(file);
            control<QToolButton>(form, "BtnArchivo").click();
            press(form, "NavArchivos", TKNavegador::nbPost);
        }
        auto& files = *form.findChild<platform::ClientDataSet*>(QStringLiteral("QryGnNfile"));
        // A failed ASSERT leaves only this callback; openNotes still returns and the clean-up
        // after it still runs.
        ASSERT_EQ(files.recordCount(), 2);
        // locate moves the dataset to the row of that path, and BtnAbrir acts on the current row,
        // so each open needs its own locate.
        ASSERT_TRUE(files.locate(QStringLiteral("RUT_FILE"), {platform::Variant(program)}));
        control<QPushButton>(form, "BtnAbrir").click();
        ASSERT_TRUE(files.locate(QStringLiteral("RUT_FILE"), {platform::Variant(document)}));
        control<QPushButton>(form, "BtnAbrir").click();

        // Deleting a note with attachments asks two questions. Yes followed by No must stop
        // everything; the second round answers Yes to both.
        dialogs_.answerWith(ModalResult::Yes);
        dialogs_.answerWith(ModalResult::No);
        // "No" is the toolkit's silent abort: the user hears nothing of it.
        EXPECT_THROW(press(form, "NavNotas", TKNavegador::nbDelete), platform::EAbort);
        EXPECT_EQ(notesList(form).recordCount(), 1);
        dialogs_.answerWith(ModalResult::Yes);
        dialogs_.answerWith(ModalResult::Yes);
        press(form, "NavNotas", TKNavegador::nbDelete);
    });
    qunsetenv("VARSEL_OPENER");
    std::vector<platform::DialogRequest> errors;
    // The request log also holds the notes window, the file dialogs and the delete questions, so
    // only message boxes with the error icon are kept. Exactly one is expected from the two opens.
    for (const platform::DialogRequest& request : dialogs_.requests()) {
        if (request.kind == platform::DialogKind::MessageBox && request.icon == platform::DialogIcon::Error)
            errors.push_back(request);
    }
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].caption, QStringLiteral("Notas Varsel HCM"));
    EXPECT_TRUE(errors[0].text.startsWith(QStringLiteral("Error al Abrir el Archivo: "))) << errors[0].text.toStdString();
    EXPECT_TRUE(query(QStringLiteral("SELECT 1 FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba'")).empty());
    EXPECT_TRUE(query(QStringLiteral("SELECT 1 FROM GN_NFILE WHERE FOR_NOTA = 'FrmPrueba'")).empty());
}

// Whether the notes library is mapped into this process now.
bool notesLibraryLoaded()
{
    // On Linux this file lists every library mapped into the process. If it cannot be opened the
    // answer is false, the same as for a library that is not loaded.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libVLuNota.so");
}

// The option -layout keeps the text placed as on the page, and the final dash sends it to standard
// output. The wait ends after 60 seconds at most. If the tool is missing the result is empty, so
// the checks for expected text fail.
QString pdfText(const QString& fileName)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), fileName, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Note 1 has description lines, a long text and an attachment but no alert; note 3 has an alert
// and little else; note 2 is another user's private note. Between them they show which parts are
// printed, which are left out and whose notes appear.
TEST_F(NotesForm, PrintShowsTheNotesOfTheKeysInTheLibrarysPreviewWhichSavesThemAsPdf)
{
    run(QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, ALE_NOTA, TEM_NOTA, USU_NOTA, FEC_NOTA, "
                       "DES_NOT1, DES_NOT2, LIT_NOTA) VALUES ('FrmPrueba', 1, 'U', 'N', 'Revisión del contrato', 'DEMO', "
                       "'2026-03-04 10:30:00', 'Llamar al empleado', 'Pedir la copia firmada', "
                       "'El contrato vence en abril.')"));
    // Must come out as "Alerta: 30/04/2026" and "Prioridad: Alta": the stored date is turned to
    // day/month/year and the code 0 into its word.
    run(QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, ALE_NOTA, TEM_NOTA, USU_NOTA, FEC_ALER, "
                       "PRI_ALER, CUM_ALER) VALUES ('FrmPrueba', 3, 'U', 'S', 'Vencimiento', 'DEMO', "
                       "'2026-04-30 00:00:00', '0', 'N')"));
    run(QStringLiteral("INSERT INTO GN_NFILE (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE) "
                       "VALUES ('DEMO', '2026-03-04 10:31:00', 'A', 'FrmPrueba', 1, '/datos/contratos/acta.pdf', "
                       "'Acta de entrega')"));
    // Another user's private note of the same keys stays out of the print too.
    addNote(kForm, 2, "MGOMEZ", "U", QStringLiteral("Nota ajena"));
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("nota.pdf"));
    bool loadedWhileShown = false;
    int listedNotes = -1;
    openNotes([&](TFrmNotas& form) {
        // Queued while the notes window is already up, so it answers the next dialog executed,
        // which is the preview opened by BtnImprimir.
        dialogs_.answerExec([&](QDialog& preview) {
            // Noted at this moment because the library must be in memory while its preview is
            // shown and gone once the notes window has closed.
            loadedWhileShown = notesLibraryLoaded();
            dialogs_.answerFile(pdf);
            // If the action is not found, no PDF is written and the text checks below fail; a null
            // pointer is never used.
            auto* save = preview.findChild<QAction*>(QStringLiteral("ActGuardar"));
            if (save)
                save->trigger();
            return int(QDialog::Rejected);
        });
        listedNotes = notesList(form).recordCount();
        control<QToolButton>(form, "BtnImprimir").click();
    });
    EXPECT_EQ(listedNotes, 2);
    EXPECT_TRUE(loadedWhileShown);
    EXPECT_FALSE(notesLibraryLoaded());

    std::vector<platform::DialogRequest> previews;
    for (const platform::DialogRequest& request : dialogs_.requests()) {
        if (request.kind == platform::DialogKind::Exec)
            previews.push_back(request);
    }
    // The notes window, then the library's preview over it.
    ASSERT_EQ(previews.size(), 2U);
    // Named by the form's title, which the clerk knows it by, not by its key.
    EXPECT_EQ(previews[1].caption, QStringLiteral("Notas de Prueba"));

    const QString text = pdfText(pdf);
    for (const QString& expected :
         {QStringLiteral("Notas de Prueba"), QStringLiteral("Revisión del contrato"), QStringLiteral("Usuario: DEMO"),
          QStringLiteral("Alerta: 30/04/2026"), QStringLiteral("Prioridad: Alta"),
          QStringLiteral("Fecha: 04/03/2026 10:30:00"), QStringLiteral("Llamar al empleado"),
          QStringLiteral("Pedir la copia firmada"), QStringLiteral("El contrato vence en abril."),
          QStringLiteral("Acta de entrega: /datos/contratos/acta.pdf")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Nota ajena")));
    // The key is internal and must not reach the paper; the title Prueba takes its place.
    EXPECT_FALSE(text.contains(QStringLiteral("FrmPrueba")));
    EXPECT_EQ(text.count(QStringLiteral("Alerta:")), 1) << "a note without alert has no alert line";
}

// The window hands the library its keys and its statement, never the number of the note
// it shows alone: that print is refused in words, and the window stays usable.
TEST_F(NotesForm, PrintOfANoteShownByItsNumberIsRefusedInAnErrorBox)
{
    addNote(kForm, 1, "DEMO", "U");
    dialogs_.answerExec([&](QDialog& dialog) {
        control<QToolButton>(static_cast<TFrmNotas&>(dialog), "BtnImprimir").click();
        return int(QDialog::Rejected);
    });
    TFrmNotas notes;
    // N also shows that the refused print did not count as a save.
    EXPECT_EQ(notes.PVerNota(nullptr, connection_.get(), QStringLiteral("DEMO"), kForm, 1), QStringLiteral("N"));
    // The first request is the notes window and the second the refusal; a third would mean that a
    // preview or another box had appeared.
    ASSERT_EQ(dialogs_.requests().size(), 2U);
    const platform::DialogRequest& refusal = dialogs_.requests()[1];
    EXPECT_EQ(refusal.kind, platform::DialogKind::MessageBox);
    EXPECT_EQ(refusal.caption, QStringLiteral("Notas Varsel HCM"));
    EXPECT_EQ(refusal.text, QStringLiteral("La nota no se puede imprimir: falta el valor de RMT_NOTA."));
    EXPECT_FALSE(notesLibraryLoaded());
}

// Reads the headers from the model, so the order is that of the model's columns and not of any
// rearrangement made in the view.
QStringList columnCaptions(TFrmNotas& form, const char* grid)
{
    const QAbstractItemModel& model = *form.findChild<QTableView*>(QString::fromLatin1(grid))->model();
    QStringList captions;
    for (int column = 0; column < model.columnCount(); ++column)
        captions << model.headerData(column, Qt::Horizontal).toString();
    return captions;
}

TEST_F(NotesForm, TheWindowsRowsAndColumnsStandWhereItsUsersLookForThem)
{
    addNote(kForm, 1, "DEMO", "U");
    run(QStringLiteral("INSERT INTO GN_NFILE (ACT_USUA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE) "
                       "VALUES ('DEMO', 'A', 'FrmPrueba', 1, '/datos/acta.pdf', 'Acta')"));
    openNotes([&](TFrmNotas& form) {
        // Shown for real because Qt settles the layout of the children when a window is shown;
        // measured earlier, their places could still be provisional.
        form.show();
        EXPECT_EQ(form.size(), QSize(375, 466));
        // Positions are converted to window coordinates, so controls that sit in different panels
        // can be compared with each other.
        const auto place = [&](const char* name) {
            auto& widget = control<QWidget>(form, name);
            return QRect(widget.mapTo(&form, QPoint(0, 0)), widget.size());
        };
        EXPECT_EQ(place("NavNotas").top(), 40);
        EXPECT_EQ(place("NavNotas").size(), QSize(252, 28));
        for (const char* button : {"BtnVista", "BtnImprimir"}) {
            EXPECT_EQ(place(button).top(), 40) << button;
            EXPECT_EQ(place(button).size(), QSize(28, 28)) << button;
        }
        // QRect::right is left plus width minus one, so a strict comparison is enough to rule out
        // overlap: a bar starting at 0 and 252 wide ends at 251, and the next control may start at
        // 252.
        EXPECT_LT(place("NavNotas").right(), place("BtnVista").left());
        EXPECT_LT(place("BtnVista").right(), place("BtnImprimir").left());
        EXPECT_EQ(place("PnlUsuario").width(), 80);
        EXPECT_EQ(place("PnlEmpresa").width(), 170);
        // The date and time are read whole, seconds included.
        const auto& date = control<QLabel>(form, "PnlFecha");
        // The text's width in the label's own font must fit inside the label, or its last
        // characters would be cut off.
        EXPECT_LE(date.fontMetrics().horizontalAdvance(date.text()), date.contentsRect().width()) << date.text().toStdString();

        const QStringList notesGrid = columnCaptions(form, "GrdNotas");
        // The notes grid may have further columns, so only its first three are compared; the
        // attachments grid must match completely.
        ASSERT_GE(notesGrid.size(), 3);
        EXPECT_EQ(notesGrid.mid(0, 3), (QStringList{QStringLiteral("Tema Nota"), QStringLiteral("Alerta"),
                                                     QStringLiteral("Fecha Alerta")}));
        EXPECT_EQ(columnCaptions(form, "GrdArchivos"),
                  (QStringList{QStringLiteral("Descripción"), QStringLiteral("Archivos")}));
        // With KPSLISTA_RENDER_DIR set, both pages are kept for a person (and the manual) to look at.
        if (const QString folder = qEnvironmentVariable("KPSLISTA_RENDER_DIR"); !folder.isEmpty()) {
            // Lets pending layout and paint events run, so the picture shows the finished window.
            QApplication::processEvents();
            form.grab().save(QDir(folder).filePath(QStringLiteral("notas.png")));
            control<QTabWidget>(form, "PgcNotas").setCurrentIndex(2);
            QApplication::processEvents();
            form.grab().save(QDir(folder).filePath(QStringLiteral("notas-archivos.png")));
            // Back to the first page, so that taking pictures leaves the window as it was.
            control<QTabWidget>(form, "PgcNotas").setCurrentIndex(0);
        }
        form.hide();
    });
}

TEST_F(NotesForm, ButtonOpensTheNotesAndShowsWhetherNotesExistAfterwards)
{
    TKNotas button;
    button.SetServidor(connection_.get());
    button.SetUsuario(QStringLiteral("DEMO"));
    button.SetForma(kForm);
    bool formHandlerRan = false;
    // Opening the notes must not replace the handler that the host form attached to the click;
    // both have to happen.
    button.OnClick = [&] { formHandlerRan = true; };
    dialogs_.answerExec([&](QDialog& dialog) {
        auto& form = static_cast<TFrmNotas&>(dialog);
        press(form, "NavNotas", TKNavegador::nbInsert);
        type(form, "EdtTema", QStringLiteral("Nota del botón"));
        press(form, "NavNotas", TKNavegador::nbPost);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(button.glyphName(), QStringLiteral("NOTAS"));
    button.Click();
    EXPECT_TRUE(formHandlerRan);
    // The glyph changes only after the window has closed, since the note that makes notes exist
    // was written while it was open.
    EXPECT_EQ(button.glyphName(), QStringLiteral("NOTASB"));

    // A field name without a dataset to read it from is a setup error, so the click must raise
    // this message before any window opens; no dialog answer is queued for it.
    button.SetCampo(QStringLiteral("COD_EMPL"));
    try {
        button.Click();
        ADD_FAILURE() << "no refusal";
    } catch (const platform::Exception& error) {
        EXPECT_EQ(error.message(), QStringLiteral("La propiedad DataSet no ha sido asiganda."));
    }
}

// The button hooks the afterScroll event of its dataset to recheck for notes. The dataset may
// outlive the button or be swapped for another, so the hook has to be withdrawn in both cases.
TEST_F(NotesForm, ACheckWithoutServerIsAnErrorAndAHookNeverOutlivesItsButton)
{
    TFrmNotas notes;
    EXPECT_THROW(notes.PExistenNotas(nullptr, nullptr, QStringLiteral("DEMO"), kForm, {}, {}, {}),
                 platform::EDatabaseError);

    platform::ClientDataSet rows;
    rows.addField(QStringLiteral("COD_EMPL"), platform::FieldType::Float);
    int ownHandlerRuns = 0;
    // Assigned before the button hooks in, so the test can tell whether the button gives this
    // handler back when it goes.
    rows.afterScroll = [&](platform::ClientDataSet&) { ++ownHandlerRuns; };
    rows.createDataSet();
    rows.append();
    rows.fieldByName(QStringLiteral("COD_EMPL")).setAsFloat(1.0);
    rows.post();
    platform::ClientDataSet::Event copied;
    {
        TKNotas button;
        button.SetDataSet(&rows);
        // Copied while the button is alive, so this is the button's hook. It is called after the
        // button is destroyed and must then not touch it.
        copied = rows.afterScroll;
    }
    // The dataset has its own handler back, and a copy of the hook no longer calls in.
    int before = ownHandlerRuns;
    rows.first();
    copied(rows);
    // Only growth is checked, because the number of scroll events raised by first() is not what
    // matters here.
    EXPECT_GT(ownHandlerRuns, before);

    TKNotas rebound;
    platform::ClientDataSet other;
    // With a field name and a dataset but no server, any check made by the old hook would raise an
    // error, which makes a hook left behind on rows visible.
    rebound.SetCampo(QStringLiteral("COD_EMPL"));
    rebound.SetDataSet(&rows);
    rebound.SetDataSet(&other);
    // The old hook is gone: a scroll would otherwise check against no server and fail.
    EXPECT_NO_THROW(rows.first());
}

} // namespace
