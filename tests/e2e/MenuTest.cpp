// The module inside the suite's menu program, as a user starts it.
#include "ModuleUnderTest.h"

#include "support/server/DemoDatabase.h"
#include "support/server/DemoServer.h"

#include "menu/MenuWindow.h"
#include "platform/paths/SuitePaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>

namespace {

LaunchSettings knownUser()
{
    LaunchSettings settings;
    settings.modulePath = modulePath();
    settings.values.protocol = QStringLiteral("DCOM");
    settings.values.server = QStringLiteral("localhost");
    settings.values.userCode = QStringLiteral("DEMO");
    settings.values.credential = demoServer().credential(QStringLiteral("DEMO"));
    settings.values.permissions = QStringLiteral("1CSSSSS");
    settings.values.clientVersionAndDate = QStringLiteral("1.0.0;01/12/2026");
    settings.credentialKnown = true;
    return settings;
}

TEST(Menu, EmbedsTheModuleWindowInItsFrameAndKeepsItSizedToIt)
{
    // Opened first, so that the module's dialogs run unattended.
    moduleUnderTest().takeDialogLog();
    MenuWindow menu(knownUser());
    menu.resize(900, 700);
    menu.show();
    ASSERT_TRUE(menu.startModule());

    auto* frame = menu.findChild<QFrame*>(QStringLiteral("PnlModulo"));
    ASSERT_NE(frame, nullptr);
    auto* module = frame->findChild<QWidget*>(QStringLiteral("FrmPsLista"));
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->isVisible());
    EXPECT_EQ(menu.windowTitle(),
              QStringLiteral("VarseL - Compañía de Demostración S.A.S. - Reportes de Planta de Personal, Contratos y Encargos"));
    EXPECT_EQ(module->maximumHeight(), frame->height() - 18);
    EXPECT_EQ(module->maximumWidth(), frame->width() - 2);

    menu.resize(1000, 760);
    QCoreApplication::processEvents();
    EXPECT_EQ(module->maximumHeight(), frame->height() - 18);
    EXPECT_EQ(module->maximumWidth(), frame->width() - 2);

    // Closing the menu unloads the module, which takes its window with it.
    const QPointer<QWidget> window = module;
    menu.close();
    EXPECT_TRUE(window.isNull());
}

// A server that wants the launch confirmed accepts a module the menu started: the menu
// hands its launch data over through the parameter library, and no launch mark exists.
TEST(Menu, AModuleStartedFromTheMenuNeedsNoLaunchMark)
{
    moduleUnderTest().takeDialogLog();
    const QString database = demoServer().databasePath();
    test_support::DatabaseFile::execute(database, QStringLiteral("UPDATE SV_PARAM SET VAL_PARA = 'S' WHERE NOM_PARA = 'EXIGE_LANZAMIENTO'"));
    MenuWindow menu(knownUser());
    menu.show();
    const bool started = menu.startModule();
    test_support::DatabaseFile::execute(database, QStringLiteral("UPDATE SV_PARAM SET VAL_PARA = 'N' WHERE NOM_PARA = 'EXIGE_LANZAMIENTO'"));
    EXPECT_TRUE(started) << moduleUnderTest().takeDialogLog().join(u'\n').toStdString();
    EXPECT_NE(menu.findChild<QWidget*>(QStringLiteral("FrmPsLista")), nullptr);
    menu.close();
}

TEST(Menu, AModuleThatFailsToStartLeavesTheFrameEmpty)
{
    moduleUnderTest().takeDialogLog();
    LaunchSettings settings = knownUser();
    settings.values.permissions = QStringLiteral("12X");
    MenuWindow menu(std::move(settings));
    menu.show();
    {
        const MessageBoxCloser closer;
        EXPECT_FALSE(menu.startModule());
    }
    EXPECT_EQ(menu.findChild<QWidget*>(QStringLiteral("FrmPsLista")), nullptr);
    EXPECT_TRUE(moduleUnderTest().takeDialogLog().join(u'\n').contains(QStringLiteral("Tipo de Usuario Inválido")));
}

// The keys a user of the menu and the module reaches for, each with the control that has
// the focus and what the user then sees (a dialog of the module, or the menu gone).
TEST(Menu, KeyboardShortcuts)
{
    moduleUnderTest().takeDialogLog();
    // The module's help, for the help key to open.
    const QDir version(QDir(platform::suiteRoot()).filePath(QStringLiteral("Version")));
    ASSERT_TRUE(version.mkpath(QStringLiteral(".")));
    QFile index(version.filePath(QStringLiteral("help.ini")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[AYUDAS]\nPS=c:\\Varsel\\Version\\ayuda-pslista.html\n");
    index.close();
    QFile page(version.filePath(QStringLiteral("ayuda-pslista.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><a name=\"20\">Subtítulo</a></body></html>");
    page.close();

    MenuWindow menu(knownUser());
    menu.show();
    ASSERT_TRUE(menu.startModule());
    menu.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
    const QPointer<QWidget> module = menu.findChild<QWidget*>(QStringLiteral("FrmPsLista"));
    ASSERT_NE(module, nullptr);
    moduleUnderTest().takeDialogLog();

    struct Shortcut {
        const char* what;
        const char* focus;
        QKeyCombination key;
        const char* dialogSeen; // a part of the dialog log's line; null: no dialog
    };
    const Shortcut shortcuts[] = {
        {"F1 opens the help", "EdtTitulo", Qt::Key_F1, "HelpViewer"},
        {"F5 runs the selection", "EdtFecInic", Qt::Key_F5, "KQBE"},
        {"Enter in the last field accepts", "chkReportes", Qt::Key_Return,
         "No se han seleccionado datos para realizar el proceso."},
        {"Enter in another field does not", "EdtTitulo", Qt::Key_Return, nullptr},
    };
    for (const Shortcut& shortcut : shortcuts) {
        SCOPED_TRACE(shortcut.what);
        auto* focus = module->findChild<QWidget*>(QString::fromLatin1(shortcut.focus));
        ASSERT_NE(focus, nullptr);
        focus->setFocus();
        QTest::keyClick(focus, shortcut.key.key(), shortcut.key.keyboardModifiers());
        const QString log = moduleUnderTest().takeDialogLog().join(u'\n');
        if (shortcut.dialogSeen)
            EXPECT_TRUE(log.contains(QString::fromUtf8(shortcut.dialogSeen))) << log.toStdString();
        else
            EXPECT_EQ(log, QString());
    }

    // Ctrl+Q, wherever the focus is, ends the menu and unloads the module.
    module->findChild<QLineEdit*>(QStringLiteral("EdtTitulo"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(module.isNull());
}

// The menu opens where the user left it, and never too small for the module.
TEST(Menu, OpensWhereTheUserLeftItAndHoldsTheModuleAtItsDrawnSize)
{
    moduleUnderTest().takeDialogLog();
    QFile::remove(MenuWindow::windowSettingsPath());
    {
        MenuWindow menu(knownUser());
        menu.resize(400, 300);
        menu.show();
        ASSERT_TRUE(menu.startModule());
        auto* frame = menu.findChild<QFrame*>(QStringLiteral("PnlModulo"));
        auto* module = frame->findChild<QWidget*>(QStringLiteral("FrmPsLista"));
        EXPECT_EQ(module->size(), QSize(674, 509));
        menu.setGeometry(QRect(QPoint(40, 30), QSize(1000, 760)));
        menu.close();
    }
    EXPECT_TRUE(QFile::exists(MenuWindow::windowSettingsPath()));
    MenuWindow again(knownUser());
    EXPECT_EQ(again.size(), QSize(1000, 760));
}

// What a user sees in the menu after a selection of each report kind, with the module at
// its drawn size, on a 1280 x 800, a 1280 x 900 and a 1920 x 1080 window: the grid shows more rows
// the larger the window, and the company's name fits its status panel. The selection
// dialog is the real one, answered by clicking its Accept button; with KPSLISTA_RENDER_DIR
// set each view is saved there as a picture.
TEST(Menu, ShowsTheRowsOfEachReportKindOnEveryWindowSize)
{
    // No unattended log here: the dialogs are shown, and answered as a user answers them.
    MenuWindow menu(knownUser());
    menu.show();
    ASSERT_TRUE(menu.startModule());
    menu.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
    auto* frame = menu.findChild<QFrame*>(QStringLiteral("PnlModulo"));
    auto* module = frame->findChild<QWidget*>(QStringLiteral("FrmPsLista"));
    auto* subtitle = module->findChild<QLineEdit*>(QStringLiteral("EdtTitulo"));
    auto* grid = module->findChild<QTableView*>(QStringLiteral("VarselDBgrid1"));
    auto* company = module->findChild<QLabel*>(QStringLiteral("dbtEmpresa"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(company, nullptr);
    QTimer acceptSelection;
    // Accept in the dialog, and yes when it asks whether every row is meant. Clicked from
    // the event loop: a question asked inside this handler would stop the timer.
    QObject::connect(&acceptSelection, &QTimer::timeout, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        QAbstractButton* answer = nullptr;
        if (auto* question = qobject_cast<QMessageBox*>(dialog))
            answer = question->button(QMessageBox::Yes);
        else if (dialog && dialog->objectName() == QStringLiteral("KQBE"))
            answer = dialog->findChild<QAbstractButton*>(QStringLiteral("SpdBttnAceptar"));
        if (answer)
            QMetaObject::invokeMethod(answer, &QAbstractButton::click, Qt::QueuedConnection);
    });
    acceptSelection.start(10);

    // A period that holds contracts and acting assignments of the demo data.
    module->findChild<QLineEdit*>(QStringLiteral("EdtFecInic"))->setText(QStringLiteral("01/01/2015"));
    const QSize drawnFrame(674 + 2, 509 + 18);
    const std::pair<const char*, QSize> sizes[] = {
        {"disenado", menu.size() - frame->size() + drawnFrame},
        {"1280x800", {1280, 800}},
        {"1280x900", {1280, 900}},
        {"1920x1080", {1920, 1080}}};
    const std::pair<const char*, const char*> kinds[] = {{"RadioGroup1Item0", "planta"},
                                                         {"RadioGroup1Item1", "general"},
                                                         {"RadioGroup1Item2", "contratos"},
                                                         {"RadioGroup1Item3", "encargos"}};
    int roomBefore = 0;
    for (const auto& [sizeName, size] : sizes) {
        SCOPED_TRACE(sizeName);
        menu.resize(size);
        QCoreApplication::processEvents();
        for (const auto& [item, kindName] : kinds) {
            SCOPED_TRACE(kindName);
            auto* kind = module->findChild<QAbstractButton*>(QString::fromLatin1(item));
            QTest::mouseClick(kind, Qt::LeftButton, Qt::NoModifier, QPoint(8, kind->height() / 2));
            // The closed dialog leaves no window active.
            menu.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
            subtitle->setFocus();
            QTest::keyClick(subtitle, Qt::Key_F5);
            QCoreApplication::processEvents();
            ASSERT_GT(grid->model()->rowCount(), 0);
            EXPECT_GE(company->width(), company->sizeHint().width()) << company->text().toStdString();
            const QString folder = qEnvironmentVariable("KPSLISTA_RENDER_DIR");
            if (!folder.isEmpty())
                menu.grab().save(QDir(folder).filePath(QStringLiteral("menu-%1-%2.png").arg(QString::fromLatin1(sizeName),
                                                                                           QString::fromLatin1(kindName))));
        }
        // The rows the grid has room for, whether the report has that many or not.
        const int room = grid->viewport()->height() / grid->rowHeight(0);
        EXPECT_GT(room, roomBefore);
        roomBefore = room;
    }
    menu.close();
}

} // namespace
