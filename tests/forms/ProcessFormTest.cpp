// The process form's start-up against the real in-process server on the demo database:
// connection, login, launch and access checks, permissions, companies, company changes
// and the error handler.

#include "support/Failures.h"
#include "support/ScriptedDialogs.h"
#include "support/server/DemoDatabase.h"
#include "support/server/DemoServerSuite.h"

#include "controls/CodeComboBox.h"
#include "forms/ProcessForm.h"
#include "resources/SuiteResources.h"
#include "session/Session.h"
#include "notes/NotesButton.h"
#include "notes/NotesForm.h"
#include "platform/app/Application.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/errors/errors.h"
#include "platform/library/SuiteLibrary.h"
#include "platform/registry/Registry.h"
#include "platform/sysinfo/SystemInfo.h"
#include "qbe/QbeButton.h"

#include "VLuParams/VLuParams.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

using test_support::failureOf;

#include <functional>

using platform::Application;
using test_support::ScriptedDialogs;

namespace {

// The trailing space belongs to the title: the caption and tool tip checks compare it whole, while
// the error log is searched for the trimmed text.
const QString kTitle = QStringLiteral("Reportes de Prueba ");

// A process form as a descendant sets it up before its start-up: the program, the title
// and a main query for the selection button.
class ProcessForm : public TFrmFormaProcesos {
public:
    // This has to be complete before start(), since showing the form runs the start-up, which uses
    // the program name, the title and the main query set here.
    ProcessForm()
    {
        setObjectName(QStringLiteral("FrmPrueba"));
        gStPrograma = QStringLiteral("KPsLista");
        NotasVarsel->SetTituloForma(kTitle);
        main = new SClientDataSet(this);
        main->setObjectName(QStringLiteral("QryEmpleados"));
        main->setProviderName(QStringLiteral("DtsPTemporal"));
        // The alias A matters: the start-up adds its company condition as "A.COD_EMPR = 2", which
        // would not resolve against a query that named the table otherwise.
        main->SetSQL({QStringLiteral("SELECT A.COD_EMPR, A.COD_EMPL, A.NOM_EMPL, A.APE_EMPL FROM BI_EMPLE A")});
        using platform::FieldType;
        main->addField(QStringLiteral("COD_EMPR"), FieldType::SmallInt);
        main->addField(QStringLiteral("COD_EMPL"), FieldType::Float);
        main->addField(QStringLiteral("NOM_EMPL"), FieldType::String, 25);
        main->addField(QStringLiteral("APE_EMPL"), FieldType::String, 40);
        KSDBQbe1->SetDataset(main);
    }
    // Shows the form, which runs the start-up, and raises what stopped it.
    void start()
    {
        // Showing the form does not itself report a failed start-up. The second call raises the
        // kept failure here, where a test can catch it with failureOf.
        show();
        rethrowStartupFailure();
    }
    SClientDataSet* main = nullptr;
};

class ProcessFormStartUp : public test_support::DemoServerSuite {
protected:
    void SetUp() override
    {
        // The quit request belongs to the application object and outlives a form, so one left by
        // an earlier refusal would make a later quitRequested() check fail.
        Application::instance().resetQuitRequest();
        // Most launches here carry neither a launch mark nor a parameter text, so the requirement
        // is switched off. The test about confirmed launches turns it on for itself.
        setSetting(QStringLiteral("EXIGE_LANZAMIENTO"), QStringLiteral("N"));
    }

    static void launch(const QString& user, const QString& permissions = QString())
    {
        // The user's own credential is looked up on the server object. A test that needs a wrong
        // one calls launchAs directly.
        server_->launchAs(user, server_->credential(user), permissions);
    }
    static void setSetting(const QString& name, const QString& value)
    {
        // Both values go into the SQL text between quotes, so callers pass plain words such as S
        // or N. The two-argument form of arg() replaces both places in one pass, so a value
        // containing %2 would not be expanded again.
        test_support::DatabaseFile::execute(server_->databasePath(),
                                            QStringLiteral("UPDATE SV_PARAM SET VAL_PARA = '%1' WHERE NOM_PARA = '%2'")
                                                .arg(value, name));
    }
    static QStringList companyNames()
    {
        QStringList names;
        // ORDER BY 1 sorts by the selected column, the name, and not by the code. Tests take
        // element [1] as the name of company 2, which holds as long as that company's name sorts
        // after company 1's in the demo data.
        for (const auto& row : test_support::DatabaseFile::query(
                 server_->databasePath(), QStringLiteral("SELECT NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR IN (1, 2) ORDER BY 1")))
            names.append(row.front().toString());
        return names;
    }
    // Asks the server which company the session is in, instead of reading the application's tag. A
    // form that changed the company on its own side without telling the server is caught this way.
    static int sessionCompany(ProcessForm& form)
    {
        platform::Variant output;
        QString error;
        form.ExecRemoteFunction(form.DCOMCnction, QStringLiteral("EMPRESAACTUAL"), platform::Variant(), output, error);
        return output.toArray()[0].toInt();
    }

};

TEST_F(ProcessFormStartUp, ANormalStartUpConnectsLogsInAndOpensTheLaunchCompany)
{
    ScriptedDialogs dialogs;
    // Reads as company 2, user type C, then the permission letters, of which the first two are S.
    // The company checks below expect 2 and the button checks rest on those letters.
    launch(QStringLiteral("MGOMEZ"), QStringLiteral("2CSSNNNNNN"));
    ProcessForm form;
    form.start();

    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_EQ(Application::instance().title(), kTitle);
    EXPECT_EQ(form.pnlUsuario->text(), platform::logonUserName() + QStringLiteral(":MGOMEZ"));
    EXPECT_EQ(form.pnlPrograma->text(), QStringLiteral("KPsLista"));
    EXPECT_EQ(form.PD->text(), TFrmFormaProcesos::textoEstadoInicial());
    const QCursor help = Application::instance().registeredCursor(TFrmFormaProcesos::kHelpCursor);
    EXPECT_EQ(help.shape(), Qt::BitmapCursor);
    // The two cursors are separate objects, so their pictures are compared as images, pixel by
    // pixel.
    EXPECT_EQ(help.pixmap().toImage(), resources::suiteCursor(QStringLiteral("AYUDA")).pixmap().toImage());
    // Only the two ends of the caption are fixed here; what lies between them depends on the
    // database the test server runs on.
    EXPECT_TRUE(form.Vacio01->text().startsWith(QStringLiteral("    Motor :SQLITE  Base: ")));
    EXPECT_TRUE(form.Vacio01->text().endsWith(QStringLiteral("     Protocolo: DCOM")));

    // The user's companies, and the launch company (2) selected and told to the server.
    EXPECT_EQ(form.cmbEmpresa->Codigos(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(form.cmbEmpresa->count(), 2);
    // Index 1 is the second entry, code "2" in the list above. The tag, the server's session and
    // the label must agree with it, because they are set separately and could drift apart.
    EXPECT_EQ(form.cmbEmpresa->currentIndex(), 1);
    EXPECT_EQ(form.cmbEmpresa->currentText(), companyNames()[1]);
    EXPECT_EQ(Application::instance().tag(), 2);
    EXPECT_EQ(sessionCompany(form), 2);
    EXPECT_EQ(form.dbtEmpresa->text(), companyNames()[1]);

    // The main query open with its fields and no rows, for that company.
    ASSERT_TRUE(form.main->active());
    EXPECT_EQ(form.main->recordCount(), 0);
    EXPECT_TRUE(form.main->commandText().contains(QStringLiteral("A.COD_EMPR = 2")));

    // Type C with letter 2 "S": the process may run.
    EXPECT_TRUE(form.BitBtnAcepta->isEnabled());
    EXPECT_TRUE(form.KSDBQbe1->isEnabled());
    EXPECT_FALSE(gBoAuditoria);

    // The program's digiflags, as the server has them.
    QStringList expected;
    for (const auto& row : test_support::DatabaseFile::query(
             server_->databasePath(), QStringLiteral("SELECT UPPER(TRIM(COD_VARI)) FROM GN_DDIGI WHERE UPPER(TRIM(COD_PROG)) = 'KPSLISTA'")))
        expected.append(row.front().toString());
    // Guards the comparison below, which would pass without proving anything if the demo data had
    // no digiflags for this program.
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(*gLstDigiflags, expected);

    EXPECT_EQ(form.NotasVarsel->Servidor(), form.DCOMCnction);
    EXPECT_EQ(form.NotasVarsel->Forma(), QStringLiteral("FrmPrueba"));
    EXPECT_EQ(form.NotasVarsel->toolTip(), QStringLiteral("Notas ") + kTitle);
    EXPECT_FALSE(Application::instance().quitRequested());
}

// The two flags are independent. A failed login ends the load without asking to quit, a blocked
// user gets a dialog and a quit, and a user without companies gets a dialog while the application
// goes on.
struct Refusal {
    const char* name;
    QString user;
    QString credential; // empty: the user's own
    QString permissions;
    QString message;    // of the dialog, or of the error that ends the load
    bool endsTheLoad;   // an error of the start-up instead of a dialog
    bool quits;
};

TEST_F(ProcessFormStartUp, EachRefusalSaysWhyAndStops)
{
    const std::vector<Refusal> refusals = {
        {"wrong credential", QStringLiteral("MGOMEZ"), QStringLiteral("otra-clave"), QString(),
         QStringLiteral("Error al iniciar sesión: Usuario o clave no válidos."), true, false},
        // The server never lets an empty user in: the login refuses it before the access check.
        {"no user", QString(), QStringLiteral("x"), QStringLiteral("1CSSNNNNNN"),
         QStringLiteral("Error al iniciar sesión: Usuario o clave no válidos."), true, false},
        {"blocked", QStringLiteral("OBELTRAN"), QString(), QString(),
         QStringLiteral("VarseL\rUsuario bloqueado por tres intentos fallidos. Comuníquese con el administrador."), false,
         true},
        {"no permission", QStringLiteral("INVITADO"), QString(), QString(),
         QStringLiteral("El Usuario No Tiene Permiso Para Acceder Al Programa"), false, true},
        {"no companies", QStringLiteral("ASUAREZ"), QString(), QString(),
         QStringLiteral("El Usuario \"ASUAREZ\" no tiene permisos para la(s) empresa(s) del sistema."), false, false},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        Application::instance().resetQuitRequest();
        // A fresh recorder for each case makes the expected number of dialogs exactly one,
        // whatever the earlier cases showed.
        ScriptedDialogs dialogs;
        // An empty credential in the table means "look it up", so the case without a user has to
        // give some text of its own to avoid that path.
        server_->launchAs(refusal.user, refusal.credential.isEmpty() ? server_->credential(refusal.user) : refusal.credential,
                          refusal.permissions);
        ProcessForm form;
        // failureOf turns the outcome into text: the message of the error raised, or kNoError when
        // start() returned normally. Both ways of refusing can then be compared in the same
        // manner.
        const QString failure = failureOf([&] { form.start(); });
        if (refusal.endsTheLoad) {
            EXPECT_EQ(failure, refusal.message);
            EXPECT_TRUE(dialogs.requests().empty());
        } else {
            EXPECT_EQ(failure, test_support::kNoError);
            ASSERT_EQ(dialogs.requests().size(), 1u);
            EXPECT_EQ(dialogs.requests()[0].text, refusal.message);
            EXPECT_EQ(form.cmbEmpresa->count(), 0) << "no company is loaded after a refusal";
        }
        EXPECT_EQ(Application::instance().quitRequested(), refusal.quits);
    }
}

TEST_F(ProcessFormStartUp, TheBlockedMessageIsCaptionedWithTheFormsTitle)
{
    ScriptedDialogs dialogs;
    launch(QStringLiteral("OBELTRAN"));
    ProcessForm form;
    form.start();
    // The assertion stops the test here when no dialog was shown, before element [0] is read.
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].caption, kTitle);
    EXPECT_EQ(dialogs.requests()[0].icon, platform::DialogIcon::Error);
}

TEST_F(ProcessFormStartUp, ALaunchTheServerMustConfirmNeedsTheMarkOrTheParameterTextAndConsumesIt)
{
    setSetting(QStringLiteral("EXIGE_LANZAMIENTO"), QStringLiteral("S"));
    const QString launchKey = QStringLiteral("CoSymUndoAsq");
    platform::SuiteLibrary parameters(QStringLiteral("VLuParams.dll"));
    ASSERT_TRUE(parameters.load());
    // decltype takes only the signature from the header and does not call or link the function.
    // The address comes from the loaded library, so the test writes to the library's own text
    // through its exported entry.
    const auto setParams = reinterpret_cast<decltype(&SetParams)>(parameters.symbol("SetParams"));
    const auto getParams = reinterpret_cast<decltype(&GetParams)>(parameters.symbol("GetParams"));
    setParams(u"");

    {
        SCOPED_TRACE("neither");
        launch(QStringLiteral("MGOMEZ"));
        ProcessForm form;
        EXPECT_TRUE(failureOf([&] { form.start(); }).contains(QStringLiteral("debe iniciarse desde el Menú de VarseL")));
    }
    {
        SCOPED_TRACE("the launch mark");
        // The mark must be in place before start(), which reads and clears it. The check
        // afterwards finds nothing under the name, so the same mark cannot confirm a second
        // launch.
        platform::Registry().writeString(launchKey, QStringLiteral("CusVerK"), QStringLiteral("marca-de-lanzamiento"));
        launch(QStringLiteral("MGOMEZ"));
        ProcessForm form;
        EXPECT_EQ(failureOf([&] { form.start(); }), test_support::kNoError);
        EXPECT_EQ(platform::Registry().readString(launchKey, QStringLiteral("CusVerK")), QString()) << "the mark is spent";
        EXPECT_EQ(form.cmbEmpresa->count(), 2);
    }
    {
        SCOPED_TRACE("the parameter library's text");
        // The case before has already used up the registry mark, so this launch is confirmed by
        // the library's text alone.
        setParams(u"Modulo=KPsLista");
        launch(QStringLiteral("MGOMEZ"));
        ProcessForm form;
        EXPECT_EQ(failureOf([&] { form.start(); }), test_support::kNoError);
        EXPECT_EQ(QString::fromUtf16(getParams()), QString()) << "the text is spent";
    }
    {
        SCOPED_TRACE("result 0 reads and clears both all the same");
        // With the requirement off the launch would succeed anyway. What is tested is that the
        // mark and the text are still consumed, so that neither is left over to confirm a later
        // launch.
        setSetting(QStringLiteral("EXIGE_LANZAMIENTO"), QStringLiteral("N"));
        setParams(u"Modulo=KPsLista");
        platform::Registry().writeString(launchKey, QStringLiteral("CusVerK"), QStringLiteral("marca"));
        launch(QStringLiteral("MGOMEZ"));
        ProcessForm form;
        EXPECT_EQ(failureOf([&] { form.start(); }), test_support::kNoError);
        EXPECT_EQ(QString::fromUtf16(getParams()), QString());
        EXPECT_EQ(platform::Registry().readString(launchKey, QStringLiteral("CusVerK")), QString());
    }
}

// What the permission check does to the accept and selection buttons.
enum class Buttons { Enabled, Disabled, Kept };

// Kept stands for a check that does not touch the buttons, so its expected state depends on the
// one they had before.
struct PermissionCase {
    const char* name;
    QString permissions;
    bool access;
    Buttons buttons;
    bool audit;
};

TEST_F(ProcessFormStartUp, PermissionLettersDecideAccessAndTheButtons)
{
    // In "1CSN" the company is 1, the type C, letter 1 is S and letter 2 is N: access is given but
    // the buttons go off. With "1CXS" letter 1 is X, and the buttons stay as they were even though
    // letter 2 is S. In "12DSC" the C counts although a D comes first; no letters follow it, so it
    // is refused just like "1CS".
    const std::vector<PermissionCase> cases = {
        {"C with letter 2 empty", QStringLiteral("1CS"), false, Buttons::Kept, false},
        {"C with letter 2 N", QStringLiteral("1CSN"), true, Buttons::Disabled, false},
        {"C with letters S S", QStringLiteral("1CSS"), true, Buttons::Enabled, false},
        {"C with letter 1 X keeps the buttons", QStringLiteral("1CXS"), true, Buttons::Kept, false},
        {"A whatever letter 2 says", QStringLiteral("1ASS"), true, Buttons::Disabled, true},
        {"D with letter 1 S", QStringLiteral("1DSN"), true, Buttons::Enabled, false},
        {"D with letter 1 N", QStringLiteral("1DNN"), true, Buttons::Enabled, false},
        {"D with letter 1 X keeps the buttons", QStringLiteral("1DXN"), true, Buttons::Kept, false},
        {"C found after D", QStringLiteral("12DSC"), false, Buttons::Kept, false},
    };
    for (const PermissionCase& each : cases) {
        // "Kept" can only be told from "enabled" by a check that starts from both states.
        for (const bool enabledBefore : {true, false}) {
            SCOPED_TRACE(std::string(each.name) + (enabledBefore ? ", buttons enabled before" : ", buttons disabled before"));
            Application::instance().resetQuitRequest();
            ScriptedDialogs dialogs;
            // The form is not shown, so no start-up runs and no server is asked. The globals are
            // filled by hand and the permission check is called alone.
            ProcessForm form;
            form.BitBtnAcepta->setEnabled(enabledBefore);
            form.KSDBQbe1->setEnabled(enabledBefore);
            gStCodUsua = QStringLiteral("MGOMEZ");
            gStPermisos = each.permissions;
            // Has to follow the assignment of gStPermisos, from which it derives the company and
            // the user type. Otherwise the check would work with the type of the case before.
            deriveCompanyAndUserType();
            EXPECT_EQ(form.PgnVerificarPermisos(), each.access);
            // For example, "1CXS" with the buttons disabled before expects them disabled
            // afterwards, while "1CSS" expects them enabled from either starting state.
            const bool enabledAfter = each.buttons == Buttons::Kept ? enabledBefore : each.buttons == Buttons::Enabled;
            EXPECT_EQ(form.BitBtnAcepta->isEnabled(), enabledAfter);
            EXPECT_EQ(form.KSDBQbe1->isEnabled(), enabledAfter);
            EXPECT_EQ(gBoAuditoria, each.audit);
            // A refusal must do both things, ask the application to quit and show one dialog; a
            // granted access must do neither.
            EXPECT_EQ(Application::instance().quitRequested(), !each.access);
            EXPECT_EQ(dialogs.requests().size(), each.access ? 0u : 1u);
        }
    }
}

TEST_F(ProcessFormStartUp, ACompanyChangeTellsTheServerReopensTheQueriesAndMarksTheStatusBar)
{
    ScriptedDialogs dialogs;
    launch(QStringLiteral("MGOMEZ"));
    ProcessForm form;
    form.start();
    // The colour is noted before the company changes, so the last check can show that returning to
    // the launch company restores this very colour.
    const QColor launchColour = form.PD->palette().color(QPalette::Window);
    EXPECT_EQ(launchColour, QApplication::palette().color(QPalette::Button));

    // Index 1 is company 2, while this launch began in company 1. The change handler is then
    // called directly to carry the new selection through to the server and the queries.
    form.cmbEmpresa->setCurrentIndex(1);
    form.cmbEmpresaChange();
    EXPECT_EQ(gStCodEmpr, QStringLiteral("2"));
    EXPECT_EQ(Application::instance().tag(), 2);
    EXPECT_EQ(sessionCompany(form), 2);
    EXPECT_EQ(form.dbtEmpresa->text(), companyNames()[1]);
    EXPECT_TRUE(form.main->commandText().contains(QStringLiteral("A.COD_EMPR = 2")));
    // The four panels form one status bar, so they have to be marked together; the object name
    // tells which one was missed.
    for (QLabel* panel : {form.PD, form.pnlUsuario, form.pnlPrograma, form.pnlEmpresa})
        EXPECT_EQ(panel->palette().color(QPalette::Window), QApplication::palette().color(QPalette::ToolTipBase))
            << panel->objectName().toStdString();
    EXPECT_FALSE(gLstDigiflags->isEmpty());
    // The temporary dataset must be given back closed and without its query, so that the next user
    // of it does not start from this one's SQL.
    EXPECT_FALSE(form.CdsTemporal->active());
    EXPECT_TRUE(form.CdsTemporal->SQL().isEmpty());

    // Back in the launch company the marking goes.
    form.cmbEmpresa->setCurrentIndex(0);
    form.cmbEmpresaChange();
    EXPECT_EQ(form.PD->palette().color(QPalette::Window), launchColour);
}

TEST_F(ProcessFormStartUp, ALaunchCompanyTheUserLacksSelectsTheFirstAndMarksTheStatusBar)
{
    ScriptedDialogs dialogs;
    // Company 3 is not among this user's companies, 1 and 2. The form falls back to index 0,
    // company 1, and the marked colour shows that the session is not in the company it was
    // launched for.
    launch(QStringLiteral("MGOMEZ"), QStringLiteral("3CSSNNNNNN"));
    ProcessForm form;
    form.start();
    EXPECT_EQ(form.cmbEmpresa->currentIndex(), 0);
    EXPECT_EQ(Application::instance().tag(), 1);
    EXPECT_EQ(form.PD->palette().color(QPalette::Window), QApplication::palette().color(QPalette::ToolTipBase));
}

TEST_F(ProcessFormStartUp, LaunchCriteriaNamingAFieldAreAppliedOnceToTheLaunchCompany)
{
    // The expected number is counted straight from the table, with the company and surname
    // conditions written out, so it does not depend on how the form combines the criteria with its
    // query.
    const qint64 employees = test_support::DatabaseFile::query(
        server_->databasePath(), QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1 AND APE_EMPL LIKE 'G%'"))
                                 .front()
                                 .front()
                                 .toLongLong();
    // A count of zero would make the applied case look the same as the case where the criteria are
    // ignored.
    ASSERT_GT(employees, 0);
    struct Case {
        const char* name;
        QString criteria;
        bool applied;
    };
    // As the launch's criteria split leaves them: trimmed, beginning with their AND.
    for (const Case& each : {Case{"names a field", QStringLiteral("AND A.APE_EMPL LIKE 'G%'"), true},
                             Case{"names none", QStringLiteral("AND 1 = 1"), false}}) {
        SCOPED_TRACE(each.name);
        ScriptedDialogs dialogs;
        launch(QStringLiteral("MGOMEZ"));
        // The criteria are set after the launch and before the start-up that applies them. They
        // are cleared once the form has started, as the global would otherwise reach the forms of
        // later tests.
        gStCriterio = each.criteria;
        ProcessForm form;
        form.start();
        gStCriterio.clear();
        EXPECT_FALSE(gBoAplicaCriterio) << "applied once at most";
        EXPECT_EQ(form.main->recordCount(), each.applied ? employees : 0);
        if (each.applied) {
            // The company condition must come right after WHERE, which shows that criteria
            // beginning with AND were joined behind it and did not replace it.
            EXPECT_TRUE(form.main->commandText().contains(QStringLiteral(" WHERE A.COD_EMPR = 1")))
                << form.main->commandText().toStdString();
        }
    }
}

// The error handler shows every error through the suite's error library, which writes its
// boxes into the unattended log here.
TEST_F(ProcessFormStartUp, ErrorsGoToTheErrorLibraryWithTheirKindLetterAndItLoadsOnce)
{
    QTemporaryDir logFolder;
    const QString log = logFolder.filePath(QStringLiteral("dialogos.log"));
    // The variable holds for the whole process, so it is removed at the end of the test; later
    // tests would otherwise write to a log in a deleted folder.
    qputenv("VARSEL_DIALOG_LOG", log.toLocal8Bit());
    ScriptedDialogs dialogs;
    launch(QStringLiteral("MGOMEZ"));
    ProcessForm form;
    form.start();

    struct KindCase {
        std::exception_ptr error;
        QString heading;
    };
    // The last two entries cover the remaining paths: an exception of no special kind gets the
    // general heading, and a null exception pointer gets a heading of its own instead of being
    // rethrown.
    const std::vector<KindCase> kinds = {
        {std::make_exception_ptr(platform::EOutOfResources(QStringLiteral("sin recursos"))),
         QStringLiteral("Los recursos del sistema se han agotado.")},
        {std::make_exception_ptr(platform::EDatabaseError(QStringLiteral("tabla bloqueada"))),
         QStringLiteral("Error en la base de datos.")},
        {std::make_exception_ptr(platform::EConvertError(QStringLiteral("'x' no es un número"))),
         QStringLiteral("Error de conversión de datos.")},
        {std::make_exception_ptr(platform::Exception(QStringLiteral("otra cosa"))), QStringLiteral("Error en la aplicación.")},
        {std::exception_ptr(), QStringLiteral("Se produjo un error del que no se recibió descripción.")},
    };
    const platform::SuiteLibrary* loaded = nullptr;
    for (const KindCase& kind : kinds) {
        SCOPED_TRACE(kind.heading.toStdString());
        // Removing the log first ensures that a heading found below was written for this error and
        // not for one before it.
        QFile::remove(log);
        Application::instance().handleException(kind.error);
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(written.contains(kind.heading)) << written.toStdString();
        EXPECT_TRUE(written.contains(kTitle.trimmed()));
        // The first pass keeps the library's address, so its comparison is trivially true. From
        // the second pass on, a library loaded anew would show up as a different pointer.
        if (!loaded)
            loaded = form.gHVLuError.get();
        EXPECT_EQ(form.gHVLuError.get(), loaded) << "the library is loaded once";
    }
    // The library shows its own boxes, so none of the five errors may also appear as one of the
    // application's dialogs.
    EXPECT_TRUE(dialogs.requests().empty());
    qunsetenv("VARSEL_DIALOG_LOG");
}

TEST_F(ProcessFormStartUp, WithoutTheErrorLibraryEveryErrorBecomesTheLoadError)
{
    ScriptedDialogs dialogs;
    launch(QStringLiteral("MGOMEZ"));
    ProcessForm form;
    form.start();
    // The old search path is kept and put back below, because later tests in the same process
    // still need to find the libraries. It is changed only after start(), so the start-up itself
    // runs with the normal path.
    const QByteArray libraries = qgetenv("VARSEL_LIB_PATH");
    QTemporaryDir empty;
    qputenv("VARSEL_LIB_PATH", empty.path().toLocal8Bit());
    // Called directly, the handler raises the load error and shows nothing. That is why the single
    // dialog counted below belongs to the call through the application.
    EXPECT_EQ(failureOf([&] { form.AppException(std::make_exception_ptr(platform::EDatabaseError(QStringLiteral("x")))); }),
              QStringLiteral("No se ha sido posible cargar la librería de Errores: VLuError.dll."));
    // Through the application, the handler's own failure is what the user sees.
    Application::instance().handleException(std::make_exception_ptr(platform::EDatabaseError(QStringLiteral("x"))));
    qputenv("VARSEL_LIB_PATH", libraries);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].text, QStringLiteral("No se ha sido posible cargar la librería de Errores: VLuError.dll."));
}

TEST_F(ProcessFormStartUp, TheNotesButtonOpensTheFormsNotesAndTakesTheirPictureAfterwards)
{
    ScriptedDialogs dialogs;
    launch(QStringLiteral("MGOMEZ"));
    ProcessForm form;
    form.start();
    ASSERT_EQ(form.NotasVarsel->glyphName(), QStringLiteral("NOTAS"));
    const auto run = [](const QString& sql) { test_support::DatabaseFile::execute(server_->databasePath(), sql); };
    // Notes left for this form are removed first, so the one row inserted next is the only one the
    // dialog can list.
    run(QStringLiteral("DELETE FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba'"));
    run(QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TIP_ALER, ALE_NOTA, TEM_NOTA, USU_NOTA) "
                       "VALUES ('FrmPrueba', 1, 'U', 'N', 'Revisar la planta', 'MGOMEZ')"));
    int listed = -1;
    QString shownTopic;
    // The checks and readings are made inside the callback, while the notes form is open. What
    // they find is copied to local variables, because the list belongs to that form and may be
    // gone after the click returns.
    dialogs.answerExec([&](QDialog& notes) {
        EXPECT_NE(qobject_cast<TFrmNotas*>(&notes), nullptr);
        auto& list = *notes.findChild<platform::ClientDataSet*>(QStringLiteral("QryGnNotas"));
        listed = list.recordCount();
        shownTopic = list.fieldByName(QStringLiteral("TEM_NOTA")).asString().trimmed();
        return int(QDialog::Rejected);
    });
    form.NotasVarsel->click();
    // The note is deleted before the results are checked, so a failed check does not leave it in
    // the shared database. The button still shows NOTASB below, since it chose its picture when
    // the dialog closed and the note was still there.
    run(QStringLiteral("DELETE FROM GN_NOTAS WHERE FOR_NOTA = 'FrmPrueba'"));

    ASSERT_EQ(dialogs.requests().size(), 1U);
    EXPECT_EQ(dialogs.requests()[0].caption, kTitle);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(shownTopic, QStringLiteral("Revisar la planta"));
    EXPECT_EQ(form.NotasVarsel->glyphName(), QStringLiteral("NOTASB"));
}

TEST_F(ProcessFormStartUp, StatusTextFollowsTheMouseAndTheApplicationHint)
{
    ScriptedDialogs dialogs;
    launch(QStringLiteral("MGOMEZ"));
    ProcessForm form;
    form.start();
    // Through the application, as the mouse's enter and leave events come.
    const auto enter = [](QWidget* control) {
        // sendEvent delivers at once and passes through the event filters, so the status text can
        // be compared on the next line without running an event loop.
        QEvent event(QEvent::Enter);
        QApplication::sendEvent(control, &event);
    };
    const auto leave = [](QWidget* control) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(control, &event);
    };
    enter(form.BitBtnAcepta);
    EXPECT_EQ(form.PD->text(), QStringLiteral("Aceptar proceso"));
    leave(form.BitBtnAcepta);
    EXPECT_EQ(form.PD->text(), TFrmFormaProcesos::textoEstadoInicial());

    // A control the form does not watch shows its hint through the application's hint.
    form.cmbEmpresa->setToolTip(QStringLiteral("Seleccione la empresa"));
    enter(form.cmbEmpresa);
    EXPECT_EQ(Application::instance().hint(), QStringLiteral("Seleccione la empresa"));
    EXPECT_EQ(form.PD->text(), QStringLiteral("Seleccione la empresa"));
    // A control without hint leaves the text as it is.
    form.BitBtnAcepta->setToolTip(QStringLiteral("  "));
    enter(form.BitBtnAcepta);
    EXPECT_EQ(form.PD->text(), QStringLiteral("Seleccione la empresa"));
    leave(form.cmbEmpresa);
    EXPECT_EQ(Application::instance().hint(), QString());
    EXPECT_EQ(form.PD->text(), TFrmFormaProcesos::textoEstadoInicial());

    // A dialog opened from a control takes the mouse away without a leave: once it is
    // closed, the control's hint is gone.
    form.BitBtnAcepta->setToolTip(QStringLiteral("Aceptar proceso"));
    enter(form.BitBtnAcepta);
    EXPECT_EQ(form.PD->text(), QStringLiteral("Aceptar proceso"));
    // Stands for a dialog that opens and closes while the pointer is on the button. No leave event
    // is sent, so the return to the default text has to come from the modal state itself.
    Application::instance().beginModal();
    Application::instance().endModal();
    EXPECT_EQ(form.PD->text(), TFrmFormaProcesos::textoEstadoInicial());

    // A status note (where a workbook was kept) stands in for the default text until it
    // is taken back, also after a hint came and went.
    Application::instance().setStatusNote(QStringLiteral("Libro guardado en /home/x/Documentos/VarseL/a.xlsx"));
    EXPECT_EQ(form.PD->text(), QStringLiteral("Libro guardado en /home/x/Documentos/VarseL/a.xlsx"));
    // The hint covers the note for as long as the pointer is on the button. Leaving must bring
    // back the note and not the default text, which returns only once the note is emptied.
    enter(form.BitBtnAcepta);
    EXPECT_EQ(form.PD->text(), QStringLiteral("Aceptar proceso"));
    leave(form.BitBtnAcepta);
    EXPECT_EQ(form.PD->text(), QStringLiteral("Libro guardado en /home/x/Documentos/VarseL/a.xlsx"));
    Application::instance().setStatusNote(QString());
    EXPECT_EQ(form.PD->text(), TFrmFormaProcesos::textoEstadoInicial());
}

// These functions are static and work on their arguments, so the test needs no form, login or
// server and does not use the fixture.
TEST(ProcessFormCaption, ConnectionCaptionAndEngineColourByEngine)
{
    LoginResponse response;
    response.baseDatos = QStringLiteral("nomina");
    response.servidorBD = QStringLiteral("srvdb");
    response.motor = QStringLiteral("PG");
    EXPECT_EQ(TFrmFormaProcesos::connectionCaption(response, QStringLiteral("DCOM")),
              QStringLiteral("    Motor :PG  Base: nomina  Servidor: srvdb     Protocolo: DCOM"));
    // For this engine the database name moves to the server's place: Base stays blank and Servidor
    // shows "nomina", although servidorBD still holds "srvdb".
    response.motor = QStringLiteral("ORA");
    EXPECT_EQ(TFrmFormaProcesos::connectionCaption(response, QStringLiteral("NET")),
              QStringLiteral("    Motor :ORA  Base:                Servidor: nomina     Protocolo: NET"));
    EXPECT_EQ(TFrmFormaProcesos::engineColour(QStringLiteral("ORA"), false), 0x0000FFu);
    EXPECT_EQ(TFrmFormaProcesos::engineColour(QStringLiteral("MSSQL"), false), 0xFF0000u);
    EXPECT_EQ(TFrmFormaProcesos::engineColour(QStringLiteral("PG"), false), 0x008000u);
    // The second argument overrides the engine's own colour: PG gives 0x008000 without it and
    // 0x06FFFF with it. SQLITE, which has no colour of its own, gives clNone.
    EXPECT_EQ(TFrmFormaProcesos::engineColour(QStringLiteral("PG"), true), 0x06FFFFu);
    EXPECT_EQ(TFrmFormaProcesos::engineColour(QStringLiteral("SQLITE"), false), clNone);
}

} // namespace
