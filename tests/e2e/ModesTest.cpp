// The module started from the suite's menu in each way it reaches the report server: the
// embedded server in the process, varsel-appserver on 127.0.0.1 through the class
// registry's network endpoint (DCOM mode), and the same program through the local bridge
// of the .NET mode. The same launch criteria must put the same staff rows into the grid.

#include "ModuleUnderTest.h"

#include "AppServerProcess.h"
#include "support/server/DemoServer.h"

#include "session/LaunchArguments.h"
#include "menu/MenuWindow.h"
#include "platform/com/ClassRegistry.h"
#include "platform/ini/IniFile.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Staff whose surname starts with G: a selection of the report form's staff query that
// the launch hands to its selection button, quoted as one phrase of the launch criteria.
const QString kCriteria = QStringLiteral("\"AND A.APE_EMPL LIKE 'G%'\"");

struct Mode {
    const char* name;
    QString protocol;
    QString server;
    QString endpoint; // the report server class's network endpoint; empty: none registered
};

LaunchSettings launchIn(const Mode& mode)
{
    LaunchSettings settings;
    settings.modulePath = modulePath();
    settings.values.protocol = mode.protocol;
    settings.values.server = mode.server;
    settings.values.userCode = QStringLiteral("DEMO");
    settings.values.credential = demoServer().credential(QStringLiteral("DEMO"));
    settings.values.permissions = QStringLiteral("1CSSSSS");
    settings.values.criteria = kCriteria;
    settings.values.clientVersionAndDate = QStringLiteral("1.0.0;01/12/2026");
    settings.credentialKnown = true;
    return settings;
}

void registerEndpoint(const QString& address)
{
    QDir().mkpath(QFileInfo(platform::ClassRegistry::filePath()).path());
    platform::IniFile file(platform::ClassRegistry::filePath());
    const QString section = QString::fromUtf16(kReportServerClassId);
    file.writeString(section, QStringLiteral("ProgId"), QString::fromUtf16(kReportServerName));
    file.writeString(section, QStringLiteral("Red"), address);
}

// The staff grid's cells as the user reads them, one text per row.
QStringList gridRows(const MenuWindow& menu)
{
    const auto* grid = menu.findChild<QTableView*>(QStringLiteral("VarselDBgrid1"));
    if (!grid || !grid->model())
        return {};
    const QAbstractItemModel& model = *grid->model();
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.append(model.data(model.index(row, column)).toString());
        rows.append(cells.join(u'\t'));
    }
    return rows;
}

TEST(Modes, EmbeddedDcomAndNetModesSelectTheSameStaffRows)
{
    moduleUnderTest().takeDialogLog();
    test_support::AppServerProcess network(demoServer().databasePath());
    const Mode modes[] = {
        {"embedded", QStringLiteral("DCOM"), QStringLiteral("localhost"), QString()},
        {"DCOM to varsel-appserver", QStringLiteral("DCOM"), QStringLiteral("localhost"), network.address()},
        {".NET through the bridge", QStringLiteral("NET"), network.address(), QString()},
    };
    QStringList expected;
    int networkSessions = 0;
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        if (!mode.endpoint.isEmpty())
            registerEndpoint(mode.endpoint);
        MenuWindow menu(launchIn(mode));
        menu.show();
        bool started = false;
        {
            const MessageBoxCloser closer;
            started = menu.startModule();
        }
        QFile::remove(platform::ClassRegistry::filePath());
        ASSERT_TRUE(started) << moduleUnderTest().takeDialogLog().join(u'\n').toStdString();
        const QStringList rows = gridRows(menu);
        menu.close();
        EXPECT_TRUE(moduleUnderTest().takeDialogLog().isEmpty());

        if (expected.isEmpty()) {
            expected = rows;
            ASSERT_FALSE(expected.isEmpty()) << "the criteria select no staff";
        } else {
            EXPECT_EQ(rows, expected);
            ++networkSessions;
        }
        // Only the network modes reach the program, each with a login of its own.
        EXPECT_EQ(network.log().count(QStringLiteral(" abierta para DEMO")), networkSessions) << network.log().toStdString();
    }
}

} // namespace
