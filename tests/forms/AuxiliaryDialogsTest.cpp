// The process form's auxiliary dialogs driven through their named controls on the real
// in-process server (digiflags, about box, linked libraries), the single-instance guard,
// the company logo, and the help viewer at the main form's context. Each dialog leaves a picture of itself
// beside the test (AuxiliaryDialogs-*.png) for whoever reviews its layout.

#include "support/ScriptedDialogs.h"
#include "support/server/DemoDatabase.h"
#include "support/server/DemoServerSuite.h"

#include "controls/StripedGrid.h"
#include "data/SClientDataSet.h"
#include "forms/HelpViewer.h"
#include "forms/SingleInstance.h"
#include "forms/LibrariesDialog.h"
#include "forms/DigiflagsDialog.h"
#include "forms/AboutBox.h"
#include "forms/ProcessForm.h"
#include "session/Session.h"
#include "notes/NotesButton.h"
#include "platform/app/Application.h"
#include "platform/library/SuiteLibrary.h"
#include "platform/sysinfo/SystemInfo.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <dlfcn.h>

using platform::Application;
using test_support::ScriptedDialogs;

namespace {

// A minimal concrete process form that the tests can build on the stack. Its constructor runs the
// whole start-up, so a test that gets past the declaration holds a form already shown and signed
// in through the session the fixture launched.
class ProcessForm : public TFrmFormaProcesos {
public:
    explicit ProcessForm(const QString& title)
    {
        // The identity must be in place before show(). The digiflags list is expected to be the
        // one for program KPsLista, and the about box shows the same name in lblArchivo.
        setObjectName(QStringLiteral("FrmPrueba"));
        gStPrograma = QStringLiteral("KPsLista");
        // The about box later derives its caption from this title: "VarseL - Reportes de Prueba"
        // becomes "Reportes de Prueba".
        NotasVarsel->SetTituloForma(title);
        show();
        // Comes after show() so that a failure kept during start-up surfaces here, in the test
        // that built the form, instead of as odd results in its later checks.
        rethrowStartupFailure();
    }
};

// Shows the dialog as exec would, so that its on-show work runs, and keeps its picture.
void showAndKeepPicture(QDialog& dialog, const char* name)
{
    dialog.show();
    // show() returns before the window has been laid out and painted; handling the pending events
    // first gives the grab and the width checks a finished dialog.
    QApplication::processEvents();
    // The picture goes to the working directory of the test run, and a later run overwrites it. A
    // failed save is reported with its path but does not stop the caller's checks.
    const QString file = QDir::current().filePath(QStringLiteral("AuxiliaryDialogs-%1.png").arg(QString::fromLatin1(name)));
    EXPECT_TRUE(dialog.grab().save(file)) << file.toStdString();
}

// The titles come from the model's header data in logical column order, so a column the user has
// moved would still appear in its original place.
QStringList columnTitles(const TVarselDBgrid& grid)
{
    QStringList titles;
    for (int column = 0; column < grid.model()->columnCount(); ++column)
        titles.append(grid.model()->headerData(column, Qt::Horizontal).toString());
    return titles;
}

// The widths come from the header view, not the model, so they are the pixels in use at the time
// of the call. Call it once the dialog has been shown; a hidden column counts as 0.
QStringList columnWidths(const TVarselDBgrid& grid)
{
    QStringList widths;
    for (int column = 0; column < grid.model()->columnCount(); ++column)
        widths.append(QString::number(grid.horizontalHeader()->sectionSize(column)));
    return widths;
}

// Runs each dialog test on the demo server under a fresh launch as MGOMEZ. The forms are built
// inside the tests, after SetUp, so their start-up finds that launch.
class AuxiliaryDialogs : public test_support::DemoServerSuite {
protected:
    void SetUp() override
    {
        // Application is one instance for the whole process, so a quit requested in an earlier
        // test would still be pending here.
        Application::instance().resetQuitRequest();
        server_->launchAs(QStringLiteral("MGOMEZ"), server_->credential(QStringLiteral("MGOMEZ")), QString());
    }
};

// Checks the SQL fragment built from a list of codes. It opens with its own " AND", so it can be
// appended to an existing WHERE clause. Two blanks stand before each OR, a quote inside a code is
// doubled (O'NEIL gives 'O''NEIL'), and an empty list gives no text at all, since " AND ()" would
// not be valid SQL.
TEST(DigiflagCondition, CodesAreQuotedAndJoinedWithTheFragmentsBlanks)
{
    struct Case {
        const char* name;
        QStringList codes;
        QString condition;
    } cases[] = {
        {"one code", {QStringLiteral("X")}, QStringLiteral(" AND (COD_VARI = 'X')")},
        {"three codes", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
         QStringLiteral(" AND (COD_VARI = 'A'  OR COD_VARI = 'B'  OR COD_VARI = 'C')")},
        {"quote doubled", {QStringLiteral("O'NEIL")}, QStringLiteral(" AND (COD_VARI = 'O''NEIL')")},
        {"no code", {}, QString()},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(digiflagCodesCondition(each.codes), each.condition) << each.name;
    }
}

// The second title has two hyphens and shows that the last one decides: cutting "Nómina-Personal -
// Planta " at the first would leave "Personal - Planta". Without a hyphen the whole title is kept,
// trimmed. An unknown amount of free disk space gives an empty text.
TEST(AboutTitle, ThePartAfterTheLastHyphenTrimmed)
{
    EXPECT_EQ(aboutTitle(QStringLiteral("VarseL - Reportes")), QStringLiteral("Reportes"));
    EXPECT_EQ(aboutTitle(QStringLiteral("Nómina-Personal - Planta ")), QStringLiteral("Planta"));
    EXPECT_EQ(aboutTitle(QStringLiteral(" Reportes de Personal ")), QStringLiteral("Reportes de Personal"));
    EXPECT_EQ(freeDiskText(std::nullopt), QString());
}

TEST_F(AuxiliaryDialogs, DigiFlagsListsTheProgramsFlagsForTheCompanyAndItsCountry)
{
    ScriptedDialogs dialogs;
    ProcessForm form(QStringLiteral("VarseL - Reportes de Prueba"));
    // The expected rows are read straight from the database file, bypassing the form and its
    // server. A 0 in EMP_VARI or PAI_VARI stands for every company or country, so a flag counts
    // when each of the two is either 0 or the current company's own value.
    const auto expected = test_support::DatabaseFile::query(
        server_->databasePath(),
        QStringLiteral("SELECT F.COD_VARI, F.VAL_VARI FROM GN_DIGIF F, GN_EMPRE E WHERE E.COD_EMPR = %1 "
                       "AND F.EMP_VARI IN (0, E.COD_EMPR) AND F.PAI_VARI IN (0, E.PAI_EMPR) "
                       "AND F.COD_VARI IN (SELECT COD_VARI FROM GN_DDIGI WHERE COD_PROG = 'KPsLista') "
                       "ORDER BY 1, 2")
            .arg(gStCodEmpr));
    // With no expected rows, an empty grid would pass the comparison below without proving
    // anything.
    ASSERT_FALSE(expected.empty());
    QStringList shown;
    // The answer is only stored here. It runs when the menu action opens the dialog, in place of a
    // user, and fills shown through the captured reference before trigger() returns.
    dialogs.answerExec([&](QDialog& dialog) {
        showAndKeepPicture(dialog, "Digiflags");
        auto* grid = dialog.findChild<TVarselDBgrid*>(QStringLiteral("DbgGnDigif"));
        auto* rows = dialog.findChild<SClientDataSet*>(QStringLiteral("QryGnDigif"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Digiflags asociados al proceso"));
        // The form's modal guard leaves the grid of its own dialog alone.
        EXPECT_TRUE(grid->isEnabled());
        EXPECT_EQ(columnTitles(*grid), (QStringList{QStringLiteral("Código"), QStringLiteral("Descripción"),
                                                    QStringLiteral("Valor")}));
        EXPECT_EQ(columnWidths(*grid), (QStringList{QStringLiteral("76"), QStringLiteral("412"), QStringLiteral("96")}));
        for (rows->first(); !rows->eof(); rows->next()) {
            EXPECT_EQ(rows->fieldByName(QStringLiteral("DtfDesVari")).asString(),
                      rows->fieldByName(QStringLiteral("DES_VARI")).asString());
            // Needed beside the equality check above, which two empty descriptions would also
            // satisfy.
            EXPECT_FALSE(rows->fieldByName(QStringLiteral("DtfDesVari")).asString().isEmpty());
            shown.append(rows->fieldByName(QStringLiteral("COD_VARI")).asString().trimmed() + u'='
                         + rows->fieldByName(QStringLiteral("VAL_VARI")).asString().trimmed());
        }
        return int(QDialog::Accepted);
    });
    form.MnuIGnDigif->trigger();
    QStringList wanted;
    for (const auto& row : expected)
        wanted.append(row[0].toString() + u'=' + row[1].toString());
    // Sorting makes the comparison independent of the order in which the dialog lists its rows;
    // wanted already has the query's order.
    shown.sort();
    EXPECT_EQ(shown, wanted);
    // Asserted, not merely expected, because the next line indexes the first request.
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].objectName, QStringLiteral("DlgDigiflags"));
}

TEST_F(AuxiliaryDialogs, TheLogoOpensTheAboutBoxWithTheProgramsFiguresAndTheYear)
{
    ScriptedDialogs dialogs;
    ProcessForm form(QStringLiteral("VarseL - Reportes de Prueba"));
    dialogs.answerExec([&](QDialog& dialog) {
        showAndKeepPicture(dialog, "Acercade");
        const auto text = [&](const char* name) {
            return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
        };
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Acerca de VARSEL HCM"));
        EXPECT_EQ(text("LblCaption"), QStringLiteral("Reportes de Prueba"));
        EXPECT_EQ(text("lblArchivo"), QStringLiteral("KPsLista"));
        EXPECT_EQ(text("nVersionServidor"), form.gStSvrVersion);
        EXPECT_EQ(text("LblFechaServidor"), form.gStSvrDate);
        EXPECT_EQ(text("nVersionCliente"), gStVersionCliente);
        EXPECT_TRUE(text("LblMemoriaTotal").endsWith(QStringLiteral(" KB"))) << text("LblMemoriaTotal").toStdString();
        // The machine's total memory stays the same between the two readings, so it can be
        // compared exactly. Memory in use and free disk space change from moment to moment, so
        // only their units are checked.
        EXPECT_EQ(text("LblMemoriaTotal"), totalMemoryText(platform::memoryStatus().totalPhysicalBytes));
        EXPECT_TRUE(text("LblMemoriaUsada").endsWith(QStringLiteral(" %")));
        EXPECT_TRUE(text("lblLibre").endsWith(QStringLiteral(" MB libres"))) << text("lblLibre").toStdString();
        EXPECT_TRUE(text("LblCprght").contains(QString::number(QDate::currentDate().year())));
        EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("BitBtnCerrar")), nullptr);
        return int(QDialog::Accepted);
    });
    // Only the release is sent, so the logo has to react to that event alone. The button set is
    // empty because Qt reports the buttons still held after a release.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    // sendEvent delivers synchronously, so the about box has opened and been answered by the time
    // the requests are counted.
    QApplication::sendEvent(form.ImgVarseL, &click);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].objectName, QStringLiteral("FrmGnAcerc"));
}

TEST_F(AuxiliaryDialogs, LinkedLibrariesShowsRealPathsAndVersionsAndLeavesHeldLibrariesLoaded)
{
    ScriptedDialogs dialogs;
    ProcessForm form(QStringLiteral("VarseL - Reportes de Prueba"));
    // Loaded before the dialog opens, so that the listing meets a library already in use. The
    // checks at the end of the test prove that inspecting it did not unload it.
    platform::SuiteLibrary held(QStringLiteral("VLuError.dll"));
    ASSERT_TRUE(held.load());
    // Links are resolved on the file first and the folder is taken afterwards, because a link may
    // sit in a different folder from the library it points to.
    const QString folder = QFileInfo(QFileInfo(held.fileName()).canonicalFilePath()).path();
    QStringList shown;
    dialogs.answerExec([&](QDialog& dialog) {
        showAndKeepPicture(dialog, "DependInfo");
        auto* grid = dialog.findChild<TVarselDBgrid*>(QStringLiteral("DbgMain"));
        auto* rows = dialog.findChild<platform::ClientDataSet*>(QStringLiteral("cdsMain"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Librerías Vinculadas"));
        EXPECT_TRUE(grid->isEnabled());
        EXPECT_EQ(columnTitles(*grid), (QStringList{QStringLiteral("Nombre"), QStringLiteral("Ruta"),
                                                    QStringLiteral("Versión"), QStringLiteral("Fecha")}));
        EXPECT_EQ(columnWidths(*grid),
                  (QStringList{QStringLiteral("140"), QStringLiteral("205"), QStringLiteral("78"), QStringLiteral("147")}));
        // Must come before the loop, which moves the cursor to the end: the dialog opens with its
        // first row current.
        EXPECT_EQ(rows->recNo(), 1);
        for (rows->first(); !rows->eof(); rows->next()) {
            shown.append(rows->fieldByName(QStringLiteral("LIB_NOMB")).asString() + u' '
                         + rows->fieldByName(QStringLiteral("LIB_FILE")).asString() + u' '
                         + rows->fieldByName(QStringLiteral("LIB_VERS")).asString());
            // The date depends on when the library file was written, so the test only requires
            // that there is one.
            EXPECT_FALSE(rows->fieldByName(QStringLiteral("LIB_FECH")).asString().isEmpty());
        }
        return int(QDialog::Accepted);
    });
    QAction* entry = nullptr;
    for (QAction* each : form.MnuParametros->actions())
        if (each->objectName() == QStringLiteral("MnuParametrosDependInfo"))
            entry = each;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    // Only the suite's libraries that are there, in the list's order.
    const QString version = QStringLiteral("1.0.0");
    // Each entry is name, real folder and version joined by blanks, and the unsorted comparison
    // checks the order too.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("VLuParams.dll ") + folder + u' ' + version,
                                  QStringLiteral("VLuError.dll ") + folder + u' ' + version,
                                  QStringLiteral("VLuNota.dll ") + folder + u' ' + version}));
    // The library the test holds is still mapped, and still answers.
    EXPECT_NE(dlopen(QFile::encodeName(held.fileName()).constData(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    // Calls the version function through the test's own handle, which works only while the
    // library's code is still mapped.
    EXPECT_EQ(platform::libraryFileVersion(
                  reinterpret_cast<platform::FileVersionFunction>(held.symbol(platform::kFileVersionSymbol))),
              version);
}

TEST_F(AuxiliaryDialogs, HelpOpensTheModulesFileAtTheMainFormsContextOrSaysWhyNot)
{
    ScriptedDialogs dialogs;
    ProcessForm form(QStringLiteral("VarseL - Reportes de Prueba"));
    const QString root = server_->root().path();
    QDir(root).mkpath(QStringLiteral("Version"));
    QFile index(root + QStringLiteral("/Version/help.ini"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[AYUDAS]\r\nPS=c:\\Varsel\\Ayudas\\reportes.html\r\n");
    index.close();
    // Context 20 becomes the page's fragment "20", matching the anchor of that name in the file
    // written below.
    form.setProperty("HelpContext", 20);
    Application::instance().setMainForm(&form);

    // The file is not there yet.
    form.BitBtnAyudaClick();
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, platform::DialogKind::MessageBox);
    EXPECT_TRUE(dialogs.requests()[0].text.startsWith(QStringLiteral("No se pudo abrir la ayuda ")))
        << dialogs.requests()[0].text.toStdString();

    QDir(root).mkpath(QStringLiteral("Ayudas"));
    QFile help(root + QStringLiteral("/Ayudas/reportes.html"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("<html><body><p>Inicio</p><a name=\"20\"></a><h1>Planta de Personal</h1></body></html>");
    help.close();
    dialogs.answerExec([&](QDialog& dialog) {
        showAndKeepPicture(dialog, "Ayuda");
        auto* page = dialog.findChild<QTextBrowser*>(QStringLiteral("TxtAyuda"));
        EXPECT_EQ(page->source().fragment(), QStringLiteral("20"));
        EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("Planta de Personal")));
        return int(QDialog::Accepted);
    });
    form.BitBtnAyudaClick();
    // The application keeps the path as written in the index, not the mapped one.
    EXPECT_EQ(Application::instance().helpFile(), QStringLiteral("c:\\Varsel\\Ayudas\\reportes.html"));
    // Application outlives this test, so it must let go of the local form before that is
    // destroyed. The index is removed for the same reason: the suite root is shared.
    Application::instance().setMainForm(nullptr);
    QFile::remove(index.fileName());
}

TEST_F(AuxiliaryDialogs, RemoteCallsWithoutAConnectionUseTheFormsOwn)
{
    ScriptedDialogs dialogs;
    ProcessForm form(QStringLiteral("VarseL - Reportes de Prueba"));
    platform::Variant output;
    QString error;
    // No connection is passed, so the call has to use the form's. A return of 0 means success, and
    // the first output element is the current company's code.
    EXPECT_EQ(form.ExecRemoteFunction(QStringLiteral("EMPRESAACTUAL"), platform::Variant(), output, error), 0)
        << error.toStdString();
    EXPECT_EQ(output.toArray()[0].toInt(), gStCodEmpr.toInt());
}

TEST_F(AuxiliaryDialogs, TheHeaderShowsTheCompanysLogoAndTheSuitesOneWithoutTheCompanysRow)
{
    ScriptedDialogs dialogs;
    ProcessForm form(QStringLiteral("VarseL - Reportes de Prueba"));
    QPixmap picture;
    ASSERT_TRUE(picture.loadFromData(form.CdsGnEmpre->fieldByName(QStringLiteral("BMP_REPO")).asBytes()));
    // In its proportions, as large as the logo box (185 x 63) allows.
    const QPixmap company = picture.scaled(QSize(185, 63), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The start-up's company selection already put the company's picture in the header.
    EXPECT_EQ(form.ImgVarseL->pixmap().toImage(), company.toImage());
    // With the row closed there is no company picture to read, and the explicit call then falls
    // back to the suite's logo.
    form.CdsGnEmpre->close();
    form.EstablecerLogoCompania();
    const QImage suiteLogo = form.ImgVarseL->pixmap().toImage();
    EXPECT_NE(suiteLogo, company.toImage());
    // Each opening of the company's row brings its picture back.
    form.CdsGnEmpre->open();
    // EstablecerLogoCompania is not called this time: opening the data set is enough to refresh
    // the header.
    EXPECT_EQ(form.ImgVarseL->pixmap().toImage(), company.toImage());
}

// The guard counts windows by title, its own included. With own and first there are two and it
// stays passive; second makes three, so it acts and requests the quit. The widgets are never
// shown, so visibility plays no part.
TEST(SingleInstanceGuard, ActsOnlyWhenTheProgramsWindowIsOpenThreeTimes)
{
    Application::instance().resetQuitRequest();
    QObject owner;
    // Inside the host the module has no window of its own.
    EXPECT_FALSE(TPBJustOne(&owner).acted());
    EXPECT_FALSE(Application::instance().quitRequested());

    QWidget own;
    QWidget first;
    own.setWindowTitle(QStringLiteral("VarseL"));
    first.setWindowTitle(QStringLiteral("VarseL"));
    EXPECT_FALSE(TPBJustOne(&owner, &own).acted());
    QWidget second;
    second.setWindowTitle(QStringLiteral("VarseL"));
    EXPECT_TRUE(TPBJustOne(&owner, &own).acted());
    EXPECT_TRUE(Application::instance().quitRequested());
    // Leaves no pending quit in the shared Application for whichever test runs next.
    Application::instance().resetQuitRequest();
}

} // namespace
