/*
 * Drives the Dialogs calls through three sources of answers: a script installed by the test, an
 * unattended log that answers by itself and writes a line, and real Qt windows operated by a
 * timer. A call is turned into a DialogRequest, handed to the DialogScript set through setScript,
 * and the DialogAnswer that comes back decides the return value. With no script installed, the log
 * named by the environment takes over, or else a real window opens. The installed script, the
 * application title and the modal level are shared by the whole process, so the fixtures set them
 * up before a test and clear title and script after it. Real-window tests must arrange their
 * callback first, because the dialog call blocks until the window closes.
 */
#include "platform/app/Application.h"
#include "platform/app/Dialogs.h"
#include "platform/app/UnattendedDialogLog.h"
#include "platform/format/FormatSettings.h"
#include "support/DeclaredSkip.h"
#include "support/ScriptedDialogs.h"

#include "QtPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;
using test_support::ScriptedDialogs;

namespace {

// SetUp gives this title to the application, and the tests expect it back as the caption of
// message boxes that bring none of their own.
constexpr auto kTitle = "Listados de personal";

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override { application.setTitle(QString::fromUtf8(kTitle)); }
    void TearDown() override
    {
        // The application object outlives the test, so a title or script left here would leak into
        // the next one. In UnattendedLogTest the script is a member of the fixture, and it is
        // detached here before that member is destroyed.
        application.setTitle({});
        Dialogs::setScript(nullptr);
    }

    Application& application = Application::instance();
};

// Reads the whole file as UTF-8 and splits it at line feeds. A file that cannot be opened gives an
// empty list, so the caller's comparison fails instead of the helper. SkipEmptyParts drops the
// empty piece after the final line feed.
QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Every dialog call the module can make, each with a scripted-style answer it accepts.
struct DialogCall {
    const char* name;
    std::function<void()> call;
};

// The return values are dropped because the caller looks at the modal events around a call, not at
// its answer. The QDialog is built inside its lambda, so repeated runs start with a fresh one.
std::vector<DialogCall> everyDialogCall()
{
    return {
        {"messageBox", [] { Dialogs::messageBox("¿Continuar?", "Listado", DialogIcon::Question, DialogButton::Yes | DialogButton::No); }},
        {"showMessage", [] { Dialogs::showMessage("Proceso terminado"); }},
        {"messageDlg", [] { Dialogs::messageDlg("Fecha inválida", DialogIcon::Error, DialogButton::Ok); }},
        {"saveFileName", [] { Dialogs::saveFileName({}); }},
        {"openFileName", [] { Dialogs::openFileName({}); }},
        {"exec", [] {
             QDialog dialog;
             Dialogs::exec(dialog);
         }},
    };
}

// ---------------------------------------------------------------------------------------
// Scripted answers

TEST_F(DialogsTest, ScriptAnswersInOrderAndRecordsWhatWasAsked)
{
    // Constructing the object installs it as the current script. The queued answers are then used
    // up one per dialog, whatever its kind, so the queue must follow the order of the calls below.
    ScriptedDialogs dialogs;
    dialogs.answerWith(ModalResult::No);
    dialogs.answerFile(QStringLiteral("/tmp/plantilla.xlsx"));
    dialogs.answerWith(ModalResult::Cancel);

    const ModalResult first = Dialogs::messageBox("¿Desea guardar los cambios?\r\nSe perderán", "Listado",
                                                  DialogIcon::Question, DialogButton::Yes | DialogButton::No);
    FileDialogRequest file;
    file.title = QStringLiteral("Exportar a Excel");
    file.fileName = QStringLiteral("c:\\Varsel\\temp\\plantilla.xls");
    file.filter = QStringLiteral("Excel (*.xlsx)|*.xlsx");
    const std::optional<QString> chosen = Dialogs::saveFileName(file);
    // messageDlg takes no caption. It derives one from the icon, so Warning is recorded as
    // "Advertencia", while the last argument, 120, arrives as helpContext.
    const ModalResult third = Dialogs::messageDlg("¿Salir?", DialogIcon::Warning, DialogButton::Ok | DialogButton::Cancel, 120);

    EXPECT_EQ(first, ModalResult::No);
    EXPECT_EQ(chosen, std::optional<QString>("/tmp/plantilla.xlsx"));
    EXPECT_EQ(third, ModalResult::Cancel);

    const std::vector<DialogRequest>& asked = dialogs.requests();
    // Stops the test when a request is missing, since the indexing below would otherwise read past
    // the end.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, DialogKind::MessageBox);
    EXPECT_EQ(asked[0].caption, QString("Listado"));
    // Recorded as the module wrote it; only the screen turns CR LF into a line break.
    EXPECT_EQ(asked[0].text, QString("¿Desea guardar los cambios?\r\nSe perderán"));
    EXPECT_TRUE(asked[0].icon == DialogIcon::Question);
    EXPECT_TRUE(asked[0].buttons == (DialogButton::Yes | DialogButton::No));

    EXPECT_EQ(asked[1].kind, DialogKind::FileSave);
    EXPECT_EQ(asked[1].caption, QString("Exportar a Excel"));
    EXPECT_EQ(asked[1].fileDialog.fileName, file.fileName);
    EXPECT_EQ(asked[1].fileDialog.filter, file.filter);

    EXPECT_EQ(asked[2].caption, QString("Advertencia"));
    EXPECT_TRUE(asked[2].buttons == (DialogButton::Ok | DialogButton::Cancel));
    EXPECT_EQ(asked[2].helpContext, 120);
}

// Checks the fallbacks. A missing caption becomes the application title and an empty button set
// becomes Ok. messageDlg names its caption after the icon, but with DialogIcon::None it has no
// name to use and falls back to the title as well.
TEST_F(DialogsTest, CaptionsAndButtonsAreCompletedAsTheToolkitDoes)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        QString caption;
        DialogIcon icon;
        DialogButtons buttons;
    };
    const std::vector<Case> cases = {
        {"message box without caption or buttons",
         [] { Dialogs::messageBox("Hola", QString(), DialogIcon::None, {}); }, kTitle, DialogIcon::None, DialogButton::Ok},
        {"showMessage", [] { Dialogs::showMessage("Hecho"); }, kTitle, DialogIcon::Information, DialogButton::Ok},
        {"messageDlg error", [] { Dialogs::messageDlg("x", DialogIcon::Error, DialogButton::Ok); }, "Error",
         DialogIcon::Error, DialogButton::Ok},
        {"messageDlg warning", [] { Dialogs::messageDlg("x", DialogIcon::Warning, DialogButton::Ok); }, "Advertencia",
         DialogIcon::Warning, DialogButton::Ok},
        {"messageDlg information", [] { Dialogs::messageDlg("x", DialogIcon::Information, DialogButton::Ok); },
         "Información", DialogIcon::Information, DialogButton::Ok},
        {"messageDlg confirmation", [] { Dialogs::messageDlg("x", DialogIcon::Question, DialogButton::Yes | DialogButton::No); },
         "Confirmación", DialogIcon::Question, DialogButton::Yes | DialogButton::No},
        {"messageDlg without type", [] { Dialogs::messageDlg("x", DialogIcon::None, {}); }, kTitle, DialogIcon::None,
         DialogButton::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new script per case starts with an empty record, so requests()[0] belongs to the call
        // just made.
        ScriptedDialogs dialogs;
        c.call();
        ASSERT_EQ(dialogs.requests().size(), 1u);
        const DialogRequest& asked = dialogs.requests()[0];
        EXPECT_EQ(asked.caption, c.caption);
        EXPECT_TRUE(asked.icon == c.icon);
        EXPECT_TRUE(asked.buttons == c.buttons);
    }
}

// With nothing queued the script answers as a person pressing Enter would, so that a
// test only scripts the dialogs it cares about.
TEST_F(DialogsTest, UnscriptedRequestGetsTheDefaultAnswer)
{
    // Nothing is queued, so the three calls show the default per kind: the default button for a
    // box, no path for a file dialog and Rejected for exec. They are still recorded, which gives
    // the count of 3.
    ScriptedDialogs dialogs;
    EXPECT_EQ(Dialogs::messageBox("¿Borrar?", "Listado", DialogIcon::Question, DialogButton::Yes | DialogButton::No),
              ModalResult::Yes);
    EXPECT_EQ(Dialogs::openFileName({}), std::nullopt);
    QDialog dialog;
    EXPECT_EQ(Dialogs::exec(dialog), QDialog::Rejected);
    EXPECT_EQ(dialogs.requests().size(), 3u);
}

// Pairs a queued answer with a call that cannot use it and expects the script itself to report a
// test failure. The last case makes no call at all, so its failure can come only from the script
// being destroyed with an answer left over.
TEST_F(DialogsTest, ScriptThatDoesNotFitTheDialogFailsTheTest)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedDialogs&)> queue;
        std::function<void()> call;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"file answer for a message box", [](ScriptedDialogs& d) { d.answerFile("/tmp/a.pdf"); },
         [] { Dialogs::showMessage("Hecho"); }, "does not fit"},
        {"button answer for a file dialog", [](ScriptedDialogs& d) { d.answerWith(ModalResult::Ok); },
         [] { Dialogs::saveFileName({}); }, "does not fit"},
        {"exec answer for a message box", [](ScriptedDialogs& d) { d.answerExec([](QDialog&) { return 1; }); },
         [] { Dialogs::showMessage("Hecho"); }, "does not fit"},
        {"a button the box does not offer", [](ScriptedDialogs& d) { d.answerWith(ModalResult::Yes); },
         [] { Dialogs::messageDlg("Error grave", DialogIcon::Error, DialogButton::Ok); }, "not a button"},
        {"an answer nobody asked for", [](ScriptedDialogs& d) { d.answerWith(ModalResult::Ok); }, [] {},
         "never asked for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The macro passes when the block raises exactly one nonfatal failure containing the text.
        // The script lives inside the block so that its destructor's check is caught too. A misfit
        // answer must therefore be consumed: left in the queue, it would add a second failure,
        // "never asked for".
        EXPECT_NONFATAL_FAILURE(
            {
                ScriptedDialogs dialogs;
                c.queue(dialogs);
                c.call();
            },
            c.failure);
    }
    // The scripts above have ended, and with none active before them, their destructors must have
    // put back null.
    EXPECT_EQ(Dialogs::script(), nullptr);
}

// The wrong answer must not be handed out: the dialog gets what Enter would give, and
// the next answer still goes to the next dialog.
TEST_F(DialogsTest, MisfitAnswerIsNotGivenToTheDialog)
{
    // The first Ok meets a file dialog and is refused, giving no path. The second Ok meets a
    // Yes/No box and is refused, giving Yes. The third answer, No, fits the last box and is
    // delivered.
    ScriptedDialogs dialogs;
    dialogs.answerWith(ModalResult::Ok);
    dialogs.answerWith(ModalResult::Ok);
    dialogs.answerWith(ModalResult::No);
    // Both variables start with values that differ from the expected ones, so the checks below
    // also prove that the calls inside the macros returned and assigned them.
    std::optional<QString> chosen = QStringLiteral("unset");
    ModalResult result = ModalResult::None;

    EXPECT_NONFATAL_FAILURE(chosen = Dialogs::openFileName({}), "does not fit");
    EXPECT_NONFATAL_FAILURE(
        result = Dialogs::messageBox("¿Seguir?", "", DialogIcon::Question, DialogButton::Yes | DialogButton::No),
        "not a button");

    EXPECT_EQ(chosen, std::nullopt);
    EXPECT_EQ(result, ModalResult::Yes);
    EXPECT_EQ(Dialogs::messageBox("¿Seguir?", "", DialogIcon::Question, DialogButton::Yes | DialogButton::No),
              ModalResult::No);
}

TEST_F(DialogsTest, ScriptsNestAndTheOuterOneAnswersAgainAfterTheInnerEnds)
{
    // A script remembers the one it replaces and puts it back when it is destroyed, so lifetimes
    // must nest like these scopes. The inner dialog leaves no trace in the outer record, which
    // ends with just the one showMessage request.
    ScriptedDialogs outer;
    {
        ScriptedDialogs inner;
        inner.answerWith(ModalResult::Cancel);
        EXPECT_EQ(Dialogs::messageDlg("x", DialogIcon::Question, DialogButton::Ok | DialogButton::Cancel),
                  ModalResult::Cancel);
        EXPECT_EQ(Dialogs::script(), &inner);
    }
    EXPECT_EQ(Dialogs::script(), &outer);
    Dialogs::showMessage("Hecho");
    EXPECT_EQ(outer.requests().size(), 1u);
}

// ---------------------------------------------------------------------------------------
// File dialogs and exec

TEST_F(DialogsTest, FileDialogsReturnTheScriptedPathOrNothingWhenCancelled)
{
    struct Case {
        const char* name;
        // Saving and opening share one signature, so the same steps run for both and only the
        // recorded kind and default caption differ.
        std::function<std::optional<QString>(const FileDialogRequest&)> choose;
        DialogKind kind;
        QString defaultCaption;
    };
    const std::vector<Case> cases = {
        {"save", &Dialogs::saveFileName, DialogKind::FileSave, "Guardar como"},
        {"open", &Dialogs::openFileName, DialogKind::FileOpen, "Abrir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        dialogs.answerFile(QStringLiteral("/home/ana/Nóminas/enero.xlsx"));
        // A default-constructed answer carries no path, and a file dialog takes that as
        // cancelling, which the caller sees as nullopt.
        dialogs.queue(DialogAnswer{}); // cancelled
        FileDialogRequest request;
        request.directory = QStringLiteral("/home/ana");
        request.defaultExtension = QStringLiteral(".xlsx");

        EXPECT_EQ(c.choose(request), std::optional<QString>("/home/ana/Nóminas/enero.xlsx"));
        EXPECT_EQ(c.choose(request), std::nullopt);

        ASSERT_EQ(dialogs.requests().size(), 2u);
        EXPECT_EQ(dialogs.requests()[0].kind, c.kind);
        EXPECT_EQ(dialogs.requests()[0].caption, c.defaultCaption);
        EXPECT_EQ(dialogs.requests()[0].fileDialog.directory, QString("/home/ana"));
    }
}

// The callback's return value must finish the dialog as well as being returned by exec. Returning
// Accepted sets result(), emits finished once with that value and emits accepted once, so code
// connected to these signals behaves as it would after a real window.
TEST_F(DialogsTest, ScriptedExecFillsTheDialogAndEndsItAsARealOneWould)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("FrmDlgDigiflags"));
    dialog.setWindowTitle(QStringLiteral("Selección"));
    // The dialog owns the edit as its parent and deletes it when the stack object goes out of
    // scope.
    auto* edit = new QLineEdit(&dialog);
    std::vector<int> finished;
    int accepted = 0;
    QObject::connect(&dialog, &QDialog::finished, [&](int result) { finished.push_back(result); });
    QObject::connect(&dialog, &QDialog::accepted, [&] { ++accepted; });

    ScriptedDialogs dialogs;
    dialogs.answerExec([&](QDialog& shown) {
        EXPECT_EQ(&shown, &dialog);
        // The callback runs inside the modal section, so the level has already risen from 0 to 1.
        EXPECT_EQ(application.modalLevel(), 1);
        edit->setText(QStringLiteral("0001"));
        return int(QDialog::Accepted);
    });

    EXPECT_EQ(Dialogs::exec(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(finished, std::vector<int>{QDialog::Accepted});
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(edit->text(), QString("0001"));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, DialogKind::Exec);
    EXPECT_EQ(dialogs.requests()[0].caption, QString("Selección"));
    EXPECT_EQ(dialogs.requests()[0].objectName, QString("FrmDlgDigiflags"));
}

// ---------------------------------------------------------------------------------------
// Modal begin/end

class RecordingScript : public DialogScript {
public:
    // The script keeps a reference to the caller's string, so the string must outlive it. With
    // fail set, answer throws instead of answering.
    explicit RecordingScript(std::string& events, bool fail = false) : events_(events), fail_(fail) {}
    DialogAnswer answer(const DialogRequest& request) override
    {
        // Written before the possible throw, so the failing run also shows that the script was
        // reached and at which level.
        events_ += "answer" + std::to_string(Application::instance().modalLevel()) + ' ';
        if (fail_)
            throw std::runtime_error("sin respuesta");
        return defaultAnswer(request);
    }

private:
    std::string& events_;
    bool fail_;
};

// Lets the signals and the script write to one string, which makes their order and the modal level
// at each moment comparable as text. The second pass uses a throwing script to show that the
// closing signal does not depend on a normal return.
TEST_F(DialogsTest, ModalBeginAndEndFireAroundEveryScriptedDialog)
{
    std::string events;
    // The slots append to a local string by reference while the application lives on, so the
    // connections are kept in order to be cut at the end of the test.
    const auto begin = QObject::connect(&application, &Application::modalBegin,
                                        [&] { events += "begin" + std::to_string(application.modalLevel()) + ' '; });
    const auto end = QObject::connect(&application, &Application::modalEnd,
                                      [&] { events += "end" + std::to_string(application.modalLevel()) + ' '; });
    for (const bool fail : {false, true}) {
        RecordingScript script(events, fail);
        Dialogs::setScript(&script);
        for (const DialogCall& c : everyDialogCall()) {
            SCOPED_TRACE(std::string(c.name) + (fail ? ", script fails" : ""));
            events.clear();
            if (fail)
                EXPECT_THROW(c.call(), std::runtime_error);
            else
                c.call();
            // The level rises before modalBegin is emitted and falls before modalEnd is, so the
            // three moments read 1, 1 and 0. Both passes expect the same text, so an exception
            // must also lower the level and emit modalEnd on its way out.
            EXPECT_EQ(events, "begin1 answer1 end0 ");
            EXPECT_EQ(application.modalLevel(), 0);
        }
        // The script is local to this iteration, so the pointer has to be cleared before the
        // object goes away.
        Dialogs::setScript(nullptr);
    }
    // Without this, later tests would call lambdas that refer to a destroyed string.
    QObject::disconnect(begin);
    QObject::disconnect(end);
}

// ---------------------------------------------------------------------------------------
// Unattended log

class UnattendedLogTest : public DialogsTest {
protected:
    // Installs the log as the current script on top of the base set-up, so the tests reach it
    // through the ordinary Dialogs calls.
    void SetUp() override
    {
        DialogsTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        Dialogs::setScript(&log);
    }

    // The order of these members matters: path is built from folder, and log from path.
    // Destruction runs backwards, so the folder is removed last.
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("dialogos.log"));
    UnattendedDialogLog log{path};
};

// A line holds three fields separated by tabs: kind, caption and a detail. The detail is the text
// of a message box, the file name of a file dialog or the object name of an executed dialog. Tabs,
// line breaks and backslashes inside a field are escaped, so one dialog stays one line and its
// columns stay separable.
TEST_F(UnattendedLogTest, EachDialogIsAppendedAsOneEscapedLine)
{
    {
        // The inner scope closes and flushes the file before the log appends to it. The line must
        // still come first at the end, proving that an existing log is not overwritten.
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("MessageBox\tAntes\tya estaba\n");
    }

    // Has CR LF, a lone CR, a lone LF and a tab, so the four escapes can be told apart in the
    // expected line. The empty caption is logged as the application title.
    Dialogs::messageBox("Línea 1\r\nLínea 2\rLínea 3\nCol\tValor", QString(), DialogIcon::Information, DialogButton::Ok);
    Dialogs::messageDlg("No existe c:\\Varsel\\temp\\nomina.xls", DialogIcon::Error, DialogButton::Ok);
    FileDialogRequest save;
    // The tab in the title must come out as a backslash and a t, because captions are escaped too.
    // The single backslashes of the path below are doubled for the same reason.
    save.title = QStringLiteral("Exportar\ta Excel");
    save.fileName = QStringLiteral("c:\\Varsel\\temp\\listado.xlsx");
    Dialogs::saveFileName(save);
    FileDialogRequest open;
    open.fileName = QStringLiteral("consulta.qbe");
    Dialogs::openFileName(open);
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("FrmGnDlg"));
    dialog.setWindowTitle(QStringLiteral("Consultas"));
    Dialogs::exec(dialog);

    EXPECT_EQ(linesOf(path), (QStringList{
                                 "MessageBox\tAntes\tya estaba",
                                 "MessageBox\tListados de personal\tLínea 1\\r\\nLínea 2\\rLínea 3\\nCol\\tValor",
                                 "MessageBox\tError\tNo existe c:\\\\Varsel\\\\temp\\\\nomina.xls",
                                 "FileSave\tExportar\\ta Excel\tc:\\\\Varsel\\\\temp\\\\listado.xlsx",
                                 "FileOpen\tAbrir\tconsulta.qbe",
                                 "Exec\tConsultas\tFrmGnDlg",
                             }));
    // UTF-8, whatever the locale of the batch run.
    QFile raw(path);
    // Reads the raw bytes, since linesOf decodes them. The í must be stored as the two bytes C3
    // AD; the n after the second escape is no hexadecimal digit, so the escape ends there.
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("L\xc3\xadnea 1"));
}

TEST_F(UnattendedLogTest, MessageBoxesGetTheirDefaultButtonAndOtherDialogsAreDeclined)
{
    struct Case {
        const char* name;
        DialogButtons buttons;
        ModalResult expected;
    };
    // The flags carry no order, so a fixed precedence picks the default. The cases show Ok before
    // Yes, Yes before No, No before Cancel, Cancel before Retry, Abort before Retry and Ignore,
    // and Ignore before All. An empty set counts as Ok.
    const std::vector<Case> cases = {
        {"Ok", DialogButton::Ok, ModalResult::Ok},
        {"no buttons", {}, ModalResult::Ok},
        {"Ok Cancel", DialogButton::Ok | DialogButton::Cancel, ModalResult::Ok},
        {"Yes No", DialogButton::Yes | DialogButton::No, ModalResult::Yes},
        {"Yes No Cancel", DialogButton::Yes | DialogButton::No | DialogButton::Cancel, ModalResult::Yes},
        {"Ok and Yes", DialogButton::Ok | DialogButton::Yes, ModalResult::Ok},
        {"No Cancel", DialogButton::No | DialogButton::Cancel, ModalResult::No},
        {"Abort Retry Ignore", DialogButton::Abort | DialogButton::Retry | DialogButton::Ignore, ModalResult::Abort},
        {"Retry Cancel: Cancel comes first", DialogButton::Retry | DialogButton::Cancel, ModalResult::Cancel},
        {"Ignore All", DialogButton::Ignore | DialogButton::All, ModalResult::Ignore},
        {"All alone", DialogButton::All, ModalResult::All},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Dialogs::messageBox("¿?", "Listado", DialogIcon::Question, c.buttons), c.expected);
    }
    FileDialogRequest proposed;
    // A proposed name is not taken as consent: both file dialogs still answer as cancelled, so an
    // unattended run gets no path to write to or read from.
    proposed.fileName = QStringLiteral("/tmp/listado.pdf");
    EXPECT_EQ(Dialogs::saveFileName(proposed), std::nullopt);
    EXPECT_EQ(Dialogs::openFileName(proposed), std::nullopt);
    QDialog dialog;
    bool rejected = false;
    // Declining must go through the dialog's own signals, not just return Rejected, for code that
    // is connected to them.
    QObject::connect(&dialog, &QDialog::rejected, [&] { rejected = true; });
    EXPECT_EQ(Dialogs::exec(dialog), QDialog::Rejected);
    EXPECT_TRUE(rejected);
    // Declined dialogs are logged like answered ones: 11 message boxes, two file dialogs and one
    // exec give 14 lines.
    EXPECT_EQ(linesOf(path).size(), cases.size() + 3);
}

TEST_F(UnattendedLogTest, AnUnwritableLogStillAnswers)
{
    // The folders in this path do not exist, so the file cannot be opened. The answer must not
    // depend on the writing: No and Cancel still give No.
    UnattendedDialogLog nowhere(folder.filePath(QStringLiteral("no/existe/dialogos.log")));
    Dialogs::setScript(&nowhere);
    EXPECT_EQ(Dialogs::messageBox("x", "y", DialogIcon::Question, DialogButton::No | DialogButton::Cancel),
              ModalResult::No);
}

TEST(UnattendedDialogLogFromEnvironment, NoLogWhenTheVariableIsUnsetOrEmpty)
{
    // An unset variable and an empty one both read as an empty array, so whether it was set is
    // kept separately to restore the right state at the end.
    const QByteArray saved = qgetenv("VARSEL_DIALOG_LOG");
    const bool wasSet = qEnvironmentVariableIsSet("VARSEL_DIALOG_LOG");
    qunsetenv("VARSEL_DIALOG_LOG");
    EXPECT_EQ(UnattendedDialogLog::fromEnvironment(), nullptr);
    qputenv("VARSEL_DIALOG_LOG", "");
    EXPECT_EQ(UnattendedDialogLog::fromEnvironment(), nullptr);
    qputenv("VARSEL_DIALOG_LOG", "/tmp/dialogos.log");
    const auto log = UnattendedDialogLog::fromEnvironment();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->filePath(), QString("/tmp/dialogos.log"));
    if (wasSet)
        qputenv("VARSEL_DIALOG_LOG", saved);
    else
        qunsetenv("VARSEL_DIALOG_LOG");
}

// The variable is read once, at the first dialog without a script, so this runs in a
// fresh process of its own. The path travels to it in a variable of its own, since the
// child runs this body again.
TEST(UnattendedDialogLogFromEnvironment, WithTheVariableSetNoDialogIsShownAndEachIsLogged)
{
    // The threadsafe style starts the test program again for the child and runs this test from its
    // beginning, so the child has not yet read the variable. A plain fork would inherit whatever
    // the parent had already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const char* const pathVariable = "KPSLISTA_DIALOGS_TEST_LOG";
    // Optional because the parent alone creates the folder. The child gets an existing path and
    // must not make another.
    std::optional<QTemporaryDir> folder;
    // Empty in the parent and filled in the child, which inherits the environment. This is how the
    // body knows on which side it runs.
    QString path = qEnvironmentVariable(pathVariable);
    const bool parent = path.isEmpty();
    if (parent) {
        folder.emplace();
        ASSERT_TRUE(folder->isValid());
        path = folder->filePath(QStringLiteral("dialogos.log"));
        // Both variables must be set before the death test below starts the child, since a process
        // receives its environment at its start.
        qputenv(pathVariable, path.toLocal8Bit());
        qputenv("VARSEL_DIALOG_LOG", path.toLocal8Bit());
    }

    // The child reports by exit code: 0 when the answers are right, 1 when some are wrong, 2 when
    // a window opened. The expected text also requires an empty list, because a name such as "exec
    // " would stand between the colon and the line feed and break the match.
    EXPECT_EXIT(
        {
            // A dialog shown for real runs an event loop; this ends it instead of waiting.
            QTimer::singleShot(5000, [] {
                // The timer can fire only while an event loop runs, so a child that shows no
                // window gets past it without waiting.
                std::fprintf(stderr, "a dialog was shown\n");
                std::_Exit(2);
            });
            Dialogs::setScript(nullptr);
            std::string wrong;
            if (Dialogs::messageDlg("¿Imprimir?", DialogIcon::Question, DialogButton::Yes | DialogButton::No)
                != ModalResult::Yes)
                wrong += "messageDlg ";
            if (Dialogs::saveFileName({}) != std::nullopt)
                wrong += "saveFileName ";
            QDialog dialog;
            dialog.setObjectName(QStringLiteral("FrmPsLista"));
            if (Dialogs::exec(dialog) != QDialog::Rejected)
                wrong += "exec ";
            if (Application::instance().modalLevel() != 0)
                wrong += "modalLevel ";
            std::fprintf(stderr, "wrong answers: %s\n", wrong.c_str());
            std::fflush(stderr);
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "wrong answers: \n");

    // The child leaves through _Exit inside the macro, so the log is read once, after it has
    // finished. The variable must go as well, or the real-window tests later in this process would
    // be skipped.
    if (parent) {
        qunsetenv(pathVariable);
        qunsetenv("VARSEL_DIALOG_LOG");
        // Empty fields keep their tabs: the file dialog has no file name, so its line ends in a
        // tab, and the dialog has no window title, so two tabs follow Exec.
        EXPECT_EQ(linesOf(path), (QStringList{
                                     "MessageBox\tConfirmación\t¿Imprimir?",
                                     "FileSave\tGuardar como\t",
                                     "Exec\t\tFrmPsLista",
                                 }));
    }
}

// ---------------------------------------------------------------------------------------
// Real dialogs, with a timer in place of the person

// Runs action on the modal dialog once it shows; rejects every visible dialog should it
// never come, so that a fault ends the test instead of hanging it.
void whenModalShows(std::function<void(QWidget*)> action)
{
    // Both objects are on the heap because this function returns before the dialog opens. The
    // timer then ticks inside the dialog's own event loop, where the blocked test cannot act.
    auto* poll = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, action = std::move(action)] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the action runs, because an action may itself process events while
            // waiting, and another tick would then run it a second time.
            poll->stop();
            action(modal);
        } else if (clock->elapsed() > 5000) {
            poll->stop();
            ADD_FAILURE() << "no modal dialog showed";
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                    dialog->reject();
            }
        } else {
            return;
        }
        // The timer is emitting the signal being handled, so it is deleted later from the event
        // loop. The clock can go at once: both branches that reach this point have stopped the
        // timer, so no further tick will read it.
        poll->deleteLater();
        delete clock;
    });
    // Looks every 10 ms, and gives up on the first tick after 5000 ms without a modal window.
    poll->start(10);
}

class RealDialogsTest : public DialogsTest {
protected:
    void SetUp() override
    {
        // With a log in place the calls would return without a window, and the helper's timer
        // would have nothing to act on.
        if (qEnvironmentVariableIsSet("VARSEL_DIALOG_LOG"))
            KPSLISTA_SKIP_BECAUSE("VARSEL_DIALOG_LOG is set: no dialog would show");
        DialogsTest::SetUp();
    }
};

TEST_F(RealDialogsTest, MessageBoxShowsSpanishButtonsWithTheDefaultAndAnswersThePressedOne)
{
    QStringList buttonTexts;
    QString defaultText;
    QString shownText;
    QString shownTitle;
    // Starts at a value the modal level is not expected to have, so the check for 1 also proves
    // that the callback ran.
    int level = -1;
    whenModalShows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        level = application.modalLevel();
        shownTitle = box->windowTitle();
        shownText = box->text();
        for (QAbstractButton* button : box->buttons())
            buttonTexts << button->text();
        // Button order depends on the platform's layout, so the texts are sorted before being
        // compared.
        buttonTexts.sort();
        if (box->defaultButton())
            defaultText = box->defaultButton()->text();
        for (QAbstractButton* button : box->buttons()) {
            // Clicking ends the box, but its exec cannot return until this callback does, so the
            // loop may go on using the buttons.
            if (button->text() == QLatin1String("No"))
                button->click();
        }
    });

    const ModalResult result = Dialogs::messageBox("Hay cambios\r\n¿Guardar <todo>?", QString(), DialogIcon::Question,
                                                   DialogButton::Yes | DialogButton::No | DialogButton::Cancel);

    EXPECT_EQ(result, ModalResult::No);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(application.modalLevel(), 0);
    EXPECT_EQ(shownTitle, QString(kTitle));
    // CR LF has become a single line feed for the screen, and the angle brackets come back
    // unchanged.
    EXPECT_EQ(shownText, QString("Hay cambios\n¿Guardar <todo>?"));
    EXPECT_EQ(buttonTexts, (QStringList{"Cancelar", "No", "Sí"}));
    EXPECT_EQ(defaultText, QString("Sí"));
}

TEST_F(RealDialogsTest, SaveDialogAddsTheDefaultExtensionAndCancelGivesNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FileDialogRequest request;
    // The proposed name has no extension, so accepting must turn "listado" into "listado.xlsx" in
    // this folder. The default extension is given with its dot, and the result must not contain
    // two.
    request.directory = folder.path();
    request.fileName = QStringLiteral("listado");
    request.defaultExtension = QStringLiteral(".xlsx");
    request.filter = QStringLiteral("Libro de Excel|*.xlsx");

    int level = -1;
    whenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        level = application.modalLevel();
        // Through QDialog, where accept() is public; the file dialog's own one runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(Dialogs::saveFileName(request), std::optional<QString>(QDir(folder.path()).filePath("listado.xlsx")));
    EXPECT_EQ(level, 1);

    // The helper serves one dialog and then removes itself, so the second request needs its own
    // call.
    whenModalShows([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(Dialogs::saveFileName(request), std::nullopt);
    EXPECT_EQ(application.modalLevel(), 0);
}

TEST_F(RealDialogsTest, TheFileDialogListsKindsInSpanishAndDatesInTheSessionsFormat)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("informes")));
    // Day 4 and month 1 differ, and the hour, minute and second are single digits, so swapped
    // fields or missing leading zeros would show in the text.
    const QDateTime modified(QDate(2026, 1, 4), QTime(9, 5, 7));
    {
        QFile file(folder.filePath(QStringLiteral("listado.xlsx")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Needs the open file. Nothing is written afterwards, so closing it leaves this time in
        // place.
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // In these formats mm stands for the month and nn for the minutes, so 4 January 2026 at
    // 9:05:07 is shown as 04/01/2026 09:05:07. The settings are global and must be reset after the
    // dialog.
    platform::formatSettings().shortDateFormat = QStringLiteral("dd/mm/yyyy");
    platform::formatSettings().longTimeFormat = QStringLiteral("hh:nn:ss");
    FileDialogRequest request;
    request.directory = folder.path();

    QStringList shown;
    whenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Qt's own file dialog gives its detailed list this object name, so finding it also shows
        // that the widget version is in use and not the system's.
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        QAbstractItemModel* rows = view->model();
        const QModelIndex root = view->rootIndex();
        // The file model fills in the background, so the rows are not there when the window first
        // shows. The wait keeps events running until both the folder and the file have arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows->rowCount(root) == 2; }));
        // Folders first: the folder's kind, then the file's date.
        shown << rows->index(0, 0, root).data().toString() << rows->index(0, 2, root).data().toString()
              << rows->index(1, 0, root).data().toString() << rows->index(1, 3, root).data().toString();
        dialog->reject();
    });
    Dialogs::saveFileName(request);
    // Comes before the assertions, because a failing ASSERT leaves the test and would keep the
    // changed formats for the next one.
    platform::resetFormatSettings();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("informes"), QStringLiteral("Carpeta"), QStringLiteral("listado.xlsx"),
                                  QStringLiteral("04/01/2026 09:05:07")}));
}

TEST_F(RealDialogsTest, ExecRunsTheDialogModallyBetweenBeginAndEnd)
{
    QDialog dialog;
    int level = -1;
    whenModalShows([&](QWidget* modal) {
        level = application.modalLevel();
        // A nonfatal check, so a mismatch still goes on to accept the dialog and lets exec return.
        EXPECT_EQ(modal, &dialog);
        dialog.accept();
    });
    EXPECT_EQ(Dialogs::exec(dialog), QDialog::Accepted);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(application.modalLevel(), 0);
}

// ---------------------------------------------------------------------------------------
// Filters

TEST(DialogsNameFilters, ToolkitFiltersBecomeQtNameFilters)
{
    struct Case {
        QString toolkit;
        QStringList qt;
    };
    // The toolkit string alternates description and patterns, separated by bars, with semicolons
    // between patterns. Patterns are added in parentheses unless the description already ends with
    // them, compared without regard to case, as with (*.XLS) and *.xls. *.* becomes *, a missing
    // pattern also becomes *, a missing description is replaced by the pattern, and an empty
    // string gives no filters.
    const std::vector<Case> cases = {
        {"Desc|*.a;*.b|Desc2|*.c", {"Desc (*.a *.b)", "Desc2 (*.c)"}},
        {"Texto (*.txt)|*.txt|Todos (*.*)|*.*", {"Texto (*.txt)", "Todos (*)"}},
        {"Excel (*.XLS)|*.xls", {"Excel (*.xls)"}},
        // Parentheses that list other patterns are part of the description.
        {"Hojas (antiguas)|*.xls", {"Hojas (antiguas) (*.xls)"}},
        {"Sin patrones", {"Sin patrones (*)"}},
        {"", {}},
        {"|*.pdf", {"*.pdf (*.pdf)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolkit.toStdString());
        EXPECT_EQ(Dialogs::qtNameFilters(c.toolkit), c.qt);
    }
}

} // namespace
