// The module inside the suite's menu program, as a user starts it.
#include "ModuleUnderTest.h"

#include "support/server/DemoDatabase.h"
#include "support/server/DemoServer.h"

#include "menu/MenuWindow.h"

#include <QCoreApplication>
#include <QFrame>
#include <QPointer>

#include <gtest/gtest.h>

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

} // namespace
